// The window's content: the tab bar on top, the board in the middle and the status bar below, the
// keyboard help over the board and the About dialog over everything while they are open, and the
// window-wide keys. Owned by the window; UI thread. Reads the workspace and the theme; holds the
// About dialog's and the help's open flags and the version.
#pragma once

#include <QPointer>
#include <QWidget>

class AboutDialog;
class BoardView;
class HostBridge;
class ImageCache;
class KeyHelp;
class StatusBar;
class TabBar;
class Theme;
class Workspace;

class AppRoot final : public QWidget
{
    Q_OBJECT
public:
    // `year` is the calendar year when the program started, shown in the About dialog.
    AppRoot(Workspace& workspace, HostBridge& bridge, Theme& theme, ImageCache& images, int year,
            QWidget* parent = nullptr);
    ~AppRoot() override;

    bool aboutOpen() const { return !m_about.isNull(); }
    void setAboutOpen(bool open);
    bool keyHelpOpen() const { return !m_keyHelp.isNull(); }
    void setKeyHelpOpen(bool open);
    // The open keyboard help; null while it is closed.
    KeyHelp* keyHelp() const;
    // The version the host reported; the About dialog shows it, also when it arrives late.
    void setVersion(const QString& version);

    TabBar& tabBar() const { return *m_tabBar; }
    BoardView& board() const { return *m_board; }
    StatusBar& statusBar() const { return *m_statusBar; }

signals:
    void aboutOpenChanged(bool open);

private:
    void showTheme();

    Workspace& m_workspace;
    HostBridge& m_bridge;
    Theme& m_theme;
    int m_year;
    QString m_version;
    TabBar* m_tabBar;
    BoardView* m_board;
    StatusBar* m_statusBar;
    QPointer<AboutDialog> m_about;
    QPointer<KeyHelp> m_keyHelp;
};
