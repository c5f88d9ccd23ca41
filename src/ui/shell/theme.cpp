#include "ui/shell/theme.h"

#include "workspace/host_bridge.h"

#include <QSettings>

QString themeModeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromText(const QString& text)
{
    for (const ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        if (text == themeModeText(mode))
            return mode;
    }
    return std::nullopt;
}

ThemeMode nextThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::System:
        return ThemeMode::Light;
    case ThemeMode::Light:
        return ThemeMode::Dark;
    case ThemeMode::Dark:
        break;
    }
    return ThemeMode::System;
}

QString themeIconSvg(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral(
            "<circle cx=\"8\" cy=\"8\" r=\"3\"/>"
            "<path d=\"M8 1.5v1.5M8 13v1.5M1.5 8h1.5M13 8h1.5M3.4 3.4l1 1M11.6 11.6l1 1"
            "M3.4 12.6l1-1M11.6 4.4l1-1\"/>");
    case ThemeMode::Dark:
        return QStringLiteral("<path d=\"M13.5 9.5a5.5 5.5 0 1 1-7-7 4.5 4.5 0 0 0 7 7z\"/>");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("<rect x=\"2\" y=\"3\" width=\"12\" height=\"8.5\" rx=\"1\"/>"
                          "<path d=\"M5.5 14h5M8 11.5V14\"/>");
}

namespace {

// A store that cannot be read gives no mode; whatever it holds is taken only when it is exactly
// one of the mode texts.
std::optional<ThemeMode> readMode(const QSettings& store)
{
    if (store.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant value = store.value(Theme::STORE_KEY);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return themeModeFromText(value.toString());
}

} // namespace

Theme::Theme(HostBridge& bridge, std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent), m_bridge(bridge),
      m_store(store ? std::move(store) : std::make_unique<QSettings>())
{
    m_mode = readMode(*m_store).value_or(ThemeMode::System);
    // In "system" the palette follows the system while the program runs; the frame is told again
    // so that a host which resolves "follow the system" when asked catches up as well.
    connect(&m_system, &SystemScheme::changed, this, [this] {
        if (m_mode != ThemeMode::System)
            return;
        Palette::instance().setScheme(schemeInForce());
        m_bridge.setWindowTheme(std::nullopt);
    });
    apply();
}

Theme::~Theme() = default;

void Theme::cycle()
{
    m_mode = nextThemeMode(m_mode);
    apply();
    emit modeChanged(m_mode);
}

QString Theme::themeLabel() const
{
    switch (m_mode) {
    case ThemeMode::Light:
        return QStringLiteral("Theme: Light");
    case ThemeMode::Dark:
        return QStringLiteral("Theme: Dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("Theme: System");
}

QString Theme::toolTip() const
{
    return themeLabel() + QStringLiteral(" (click to change)");
}

void Theme::apply()
{
    Palette::instance().setScheme(schemeInForce());
    switch (m_mode) {
    case ThemeMode::Light:
        m_bridge.setWindowTheme(WindowTheme::Light);
        break;
    case ThemeMode::Dark:
        m_bridge.setWindowTheme(WindowTheme::Dark);
        break;
    case ThemeMode::System:
        m_bridge.setWindowTheme(std::nullopt);
        break;
    }
    // A store that cannot be written leaves the mode in force for this run only. A start in the
    // stored mode writes nothing: rewriting the file would cost every start a disk flush.
    const QString text = themeModeText(m_mode);
    if (m_store->value(STORE_KEY) == QVariant(text) && m_store->status() == QSettings::NoError)
        return;
    m_store->setValue(STORE_KEY, text);
    m_store->sync();
}

Scheme Theme::schemeInForce() const
{
    switch (m_mode) {
    case ThemeMode::Light:
        return Scheme::Light;
    case ThemeMode::Dark:
        return Scheme::Dark;
    case ThemeMode::System:
        break;
    }
    return m_system.scheme();
}
