#include "host/main_window.h"

#include "app_identity.h"
#include "host/frame_theme.h"
#include "ui/shell/app_logo.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setWindowTitle(QString::fromUtf8(APP_PRODUCT_NAME));
    setWindowIcon(appIcon());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    setMinimumSize(minimumSizeWithin(available, FRAME_ALLOWANCE));

    // Set before the window is first shown, so that its first frame is already dark rather than
    // the system theme's window colour.
    QPalette background = palette();
    background.setColor(QPalette::Window, BACKGROUND);
    setPalette(background);
    setAutoFillBackground(true);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    setGeometry(startGeometry(available, FRAME_ALLOWANCE));
    applyFrameTheme(*this, std::nullopt);
}

QSize MainWindow::minimumSizeWithin(const QRect& available, const QMargins& frame)
{
    const QSize room = available.marginsRemoved(frame).size().expandedTo(QSize(1, 1));
    return MINIMUM_SIZE.boundedTo(room);
}

QRect MainWindow::startGeometry(const QRect& available, const QMargins& frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    const QSize size = SIZE.boundedTo(room).expandedTo(minimumSizeWithin(available, frame));
    // Centred as the content; then, where the frame would reach past an edge, moved back in. On a
    // screen too small for even that, the title bar stays in reach.
    QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available);
    const QRect outer = placed.marginsAdded(frame);
    const int left = std::clamp(outer.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(outer.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - outer.height()));
    placed.translate(left - outer.left(), top - outer.top());
    return placed;
}

void MainWindow::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    m_layout->addWidget(content);
}

void MainWindow::setCloseGuard(std::function<QCoro::Task<bool>()> guard)
{
    m_closeGuard = std::move(guard);
}

void MainWindow::showAndActivate()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeGuard || m_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_guardRunning)
        return;
    m_guardRunning = true;
    // The guard may answer at once, and a close() made inside this close event would be taken
    // for a nested request and dropped; so the guard starts from the event loop.
    QMetaObject::invokeMethod(
        this, [this] { runCloseGuard(); }, Qt::QueuedConnection);
}

QCoro::Task<> MainWindow::runCloseGuard()
{
    const QPointer<MainWindow> self(this);
    bool allowed = false;
    try {
        allowed = co_await m_closeGuard();
    } catch (...) {
        // A guard that fails has not said yes: keeping the window keeps the projects.
    }
    if (!self)
        co_return;
    m_guardRunning = false;
    if (allowed) {
        m_closeAllowed = true;
        close();
    }
}
