#include "ui/shell/app_root.h"

#include "drawing/palette.h"
#include "ui/board/board_view.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/icons.h"
#include "ui/shell/key_handler.h"
#include "ui/shell/key_help.h"
#include "ui/shell/shell_accessibility.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/tab_bar.h"
#include "ui/shell/theme.h"
#include "ui/shell/toolbar.h"
#include "workspace/workspace.h"

#include <QVBoxLayout>

AppRoot::AppRoot(Workspace& workspace, HostBridge& bridge, Theme& theme, ImageCache& images,
                 int year, QWidget* parent)
    // The shell's interfaces are in place before any of its views is made: an interface that Qt
    // makes for a view before then is kept for the view's life.
    : QWidget((installShellAccessibility(), parent)), m_workspace(workspace), m_bridge(bridge),
      m_theme(theme), m_year(year), m_tabBar(new TabBar(workspace, this)),
      m_board(new BoardView(workspace, images, this)), m_statusBar(new StatusBar(workspace, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tabBar);
    column->addWidget(m_board, 1);
    column->addWidget(m_statusBar);

    // The same board shows whichever project is active; its gesture and menu carry over.
    const auto followActive = [this] { m_board->setDoc(m_workspace.active()); };
    followActive();
    connect(&m_workspace, &Workspace::activeIdChanged, this, followActive);
    connect(&m_workspace, &Workspace::docsChanged, this, followActive);

    Toolbar& toolbar = *m_tabBar->toolbar();
    connect(&toolbar, &Toolbar::themeClicked, &m_theme, &Theme::cycle);
    connect(&toolbar, &Toolbar::aboutClicked, this, [this] { setAboutOpen(true); });
    connect(&m_theme, &Theme::modeChanged, this, &AppRoot::showTheme);
    showTheme();

    ShellActions actions;
    actions.aboutOpen = [this] { return aboutOpen(); };
    actions.openAbout = [this] { setAboutOpen(true); };
    actions.closeAbout = [this] { setAboutOpen(false); };
    actions.startRename = [this](Doc* doc) { m_tabBar->startRename(doc); };
    actions.startPicking = [this] { m_board->startPicking(); };
    actions.stopPicking = [this] { return m_board->stopPicking(); };
    actions.boardKey = [this](const QKeyEvent& event) { return m_board->takeKey(event); };
    actions.helpOpen = [this] { return keyHelpOpen(); };
    actions.openHelp = [this] { setKeyHelpOpen(true); };
    actions.closeHelp = [this] { setKeyHelpOpen(false); };
    actions.startCrop = [this] { m_board->startCrop(); };
    new KeyHandler(*this, m_workspace, std::move(actions), this);
}

AppRoot::~AppRoot() = default;

void AppRoot::showTheme()
{
    const QString drawing = themeIconSvg(m_theme.mode());
    // The callback holds its own copy of the drawing, so the icon can be rendered later for
    // whatever colour and pixel ratio it is given.
    m_tabBar->toolbar()->setThemeButton(
        [drawing](const QColor& colour, qreal dpr) { return strokedIcon(drawing, colour, dpr); },
        m_theme.toolTip(), m_theme.themeLabel());
}

void AppRoot::setAboutOpen(bool open)
{
    // A repeated request changes nothing and emits nothing; it also ensures that the closing
    // branch has a dialog to work on.
    if (open == aboutOpen())
        return;
    if (open) {
        m_about = new AboutDialog(m_bridge, m_year, this);
        m_about->setVersion(m_version);
        connect(m_about, &AboutDialog::closeRequested, this, [this] { setAboutOpen(false); });
        m_about->show();
        m_about->raise();
    } else {
        // The request to close comes from inside the dialog's own event handlers.
        m_about->hide();
        m_about->deleteLater();
        // Deferred deletion leaves the pointer set until the event loop runs. Clearing it now
        // makes aboutOpen() false at once, so a second close request is ignored and reopening
        // makes a fresh dialog.
        m_about.clear();
    }
    // Emitted last, so that a listener asking aboutOpen() gets the new state.
    emit aboutOpenChanged(open);
}

KeyHelp* AppRoot::keyHelp() const
{
    return m_keyHelp;
}

void AppRoot::setKeyHelpOpen(bool open)
{
    if (open == keyHelpOpen())
        return;
    if (open) {
        m_keyHelp = new KeyHelp(*m_board, this);
        connect(m_keyHelp, &KeyHelp::closeRequested, this, [this] { setKeyHelpOpen(false); });
        m_keyHelp->show();
        // Beneath the About dialog when that is open too.
        if (m_about)
            m_about->raise();
    } else {
        // The request to close may come from inside the help's own event handlers.
        m_keyHelp->hide();
        m_keyHelp->deleteLater();
        m_keyHelp.clear();
    }
}

void AppRoot::setVersion(const QString& version)
{
    // Kept even while no dialog exists, because each new dialog is given it on opening.
    m_version = version;
    if (m_about)
        m_about->setVersion(version);
}
