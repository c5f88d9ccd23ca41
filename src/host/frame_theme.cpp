#include "host/frame_theme.h"

#ifdef Q_OS_WIN
#include <QSettings>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;

bool systemPrefersDark()
{
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}

} // namespace

void applyFrameTheme(QWidget& window, std::optional<WindowTheme> theme)
{
    const BOOL dark = theme ? *theme == WindowTheme::Dark : systemPrefersDark();
    // A failure leaves the frame as it was, which is all there is to do about it.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), USE_IMMERSIVE_DARK_MODE, &dark,
                          sizeof dark);
}

#else

void applyFrameTheme(QWidget&, std::optional<WindowTheme>) {}

#endif
