// The program's one top-level window: its size rules, a dark background until the content paints,
// the logo as its icon, and a close request that the UI may refuse. Owned by the start-up code;
// UI thread.
#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QVBoxLayout;

class MainWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize SIZE{1280, 800};
    static constexpr QSize MINIMUM_SIZE{480, 320};
    // The dark theme's background, shown also under a light system theme until the content paints.
    static constexpr QColor BACKGROUND{0x1e, 0x1e, 0x1e};

    // Room kept for a window manager's title bar and border, which are not known before the window
    // is first shown.
    static constexpr QMargins FRAME_ALLOWANCE{8, 40, 8, 8};

    // Titled "Olvarent", placed by startGeometry on the primary screen; not shown yet.
    explicit MainWindow(QWidget* parent = nullptr);

    // The window's first place within a screen's available area, its frame outside the result:
    // SIZE, made smaller where the area and the frame leave less room (down to MINIMUM_SIZE, or
    // less only where the area itself is smaller), centred and moved wholly into the area.
    static QRect startGeometry(const QRect& available, const QMargins& frame);
    // The smallest size the window may take on a screen of that available area: MINIMUM_SIZE, or
    // less only where the area is smaller still.
    static QSize minimumSizeWithin(const QRect& available, const QMargins& frame);

    // Fills the window with the content, which it takes over; an earlier content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Runs on each request to close the window (none while an earlier one is still running); the
    // window closes, without a further request, when it gives true and stays open otherwise.
    // Without a guard the window closes at once.
    void setCloseGuard(std::function<QCoro::Task<bool>()> guard);

    // Shows the window on top and gives it the keyboard focus.
    void showAndActivate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<> runCloseGuard();

    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    std::function<QCoro::Task<bool>()> m_closeGuard;
    bool m_guardRunning = false;
    bool m_closeAllowed = false;
};
