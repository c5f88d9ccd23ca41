// The theme mode ("system", "light" or "dark"): which version of the palette is in force (for the
// program's views and the toolkit's drawing alike), the window frame's theme, and the mode
// remembered per user across starts. One object for the UI layer, owned by the shell; UI thread.
#pragma once

#include "drawing/palette.h"
#include "ui/shell/system_scheme.h"
#include "ui/shell/toolkit_palette.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class HostBridge;
class QSettings;

enum class ThemeMode { System, Light, Dark };

// "system", "light" or "dark": the text a mode is stored as.
QString themeModeText(ThemeMode mode);
// The mode whose text is exactly `text` (letter case counts); none for any other text.
std::optional<ThemeMode> themeModeFromText(const QString& text);
// The mode after `mode` in the order system, light, dark, the last wrapping to the first.
ThemeMode nextThemeMode(ThemeMode mode);
// The theme button's drawing of a mode (inner SVG elements in the view box 0 0 16 16): a monitor
// for "system", a sun for "light", a moon for "dark". Drawn with strokedIcon().
QString themeIconSvg(ThemeMode mode);

class Theme final : public QObject
{
    Q_OBJECT
public:
    // The key under which the mode is remembered.
    static inline const QString STORE_KEY = QStringLiteral("olvarent.theme");

    // Reads the remembered mode from `store` ("system" when it holds no mode or fails) and applies
    // it at once. Without a store, the per-user store of the program (QSettings with the
    // application's organisation and name) is used.
    explicit Theme(HostBridge& bridge, std::unique_ptr<QSettings> store = nullptr,
                   QObject* parent = nullptr);
    ~Theme() override;

    ThemeMode mode() const { return m_mode; }
    // Moves the mode to the next one and applies it.
    void cycle();

    // "Theme: System", "Theme: Light" or "Theme: Dark".
    QString themeLabel() const;
    // The theme button's tooltip: themeLabel() followed by " (click to change)".
    QString toolTip() const;

signals:
    void modeChanged(ThemeMode mode);

private:
    void apply();
    Scheme schemeInForce() const;

    HostBridge& m_bridge;
    std::unique_ptr<QSettings> m_store;
    SystemScheme m_system;
    ToolkitPalette m_toolkit;
    ThemeMode m_mode = ThemeMode::System;
};
