// The operating system's light or dark preference, watched while the program runs. Owned by the
// theme; UI thread.
//
// Qt 6.4 has no colour-scheme API, so the preference is read per platform:
// - Windows: the per-user registry value AppsUseLightTheme under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize (missing means light),
//   read again when the system announces a change of its colour settings (WM_SETTINGCHANGE
//   "ImmersiveColorSet") or Qt reports a theme or application palette change.
// - Elsewhere: the lightness of the application palette's window colour, which the platform theme
//   sets from the desktop's theme, read again whenever the application palette changes. The
//   program must therefore never set the application palette's window colour itself.
#pragma once

#include "ui/board/palette.h"

#include <QObject>

#include <memory>

class SystemScheme final : public QObject
{
    Q_OBJECT
public:
    explicit SystemScheme(QObject* parent = nullptr);
    ~SystemScheme() override;

    // The scheme the system prefers now.
    Scheme scheme() const { return m_scheme; }

signals:
    // The preference has changed to `scheme`.
    void changed(Scheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reread();

    Scheme m_scheme;
#ifdef Q_OS_WIN
    class SettingsWatcher;
    std::unique_ptr<SettingsWatcher> m_watcher;
#endif
};
