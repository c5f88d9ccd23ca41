/*
 * Translates the program's colour roles into a QPalette and installs it for tooltips and widget
 * classes. apply() runs at construction, on each change of the program's palette, and when the
 * event filter finds that a platform palette change has displaced what was set.
 */
#include "ui/shell/toolkit_palette.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>

namespace {

// Widget classes a platform theme may give palettes of their own, which would win over the one
// set for every widget.
constexpr const char* THEMED_CLASSES[] = {
    "QToolButton",      "QAbstractButton", "QCheckBox",
    "QRadioButton",     "QHeaderView",     "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",
    "QGroupBox",        "QMenu",           "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit"};

// A class without an entry gets the application palette back, sharing its data. isCopyOf() tests
// that sharing and not the colours, so a separately set palette counts as its own even when it
// looks the same.
bool hasOwnPalette(const char* className)
{
    return !QApplication::palette(className).isCopyOf(QGuiApplication::palette());
}

} // namespace

QPalette toolkitPalette(Scheme scheme)
{
    const auto c = [scheme](PaletteRole role) { return Palette::color(role, scheme); };
    // Bevels, frames and scroll bar grooves are shades of the button colour.
    QPalette palette(c(PaletteRole::TabActive), c(PaletteRole::Bg));
    const auto set = [&palette](QPalette::ColorRole role, const QColor& colour) {
        palette.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, c(PaletteRole::Bg));
    set(QPalette::WindowText, c(PaletteRole::Text));
    set(QPalette::Base, c(PaletteRole::Input));
    set(QPalette::AlternateBase, c(PaletteRole::Tab));
    set(QPalette::Text, c(PaletteRole::Text));
    set(QPalette::PlaceholderText, c(PaletteRole::TextDim));
    set(QPalette::Button, c(PaletteRole::TabActive));
    set(QPalette::ButtonText, c(PaletteRole::Text));
    set(QPalette::Highlight, c(PaletteRole::Accent));
    set(QPalette::HighlightedText, c(PaletteRole::Input));
    set(QPalette::ToolTipBase, c(PaletteRole::Menu));
    set(QPalette::ToolTipText, c(PaletteRole::Text));
    set(QPalette::Link, c(PaletteRole::Accent));
    set(QPalette::LinkVisited, c(PaletteRole::Accent));
    // These must follow the calls above, which write every colour group, Disabled included, and
    // would overwrite them.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(QPalette::Disabled, role, c(PaletteRole::TextDim));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c(PaletteRole::Border));
    return palette;
}

ToolkitPalette::ToolkitPalette(QObject* parent) : QObject(parent)
{
    connect(&Palette::instance(), &Palette::changed, this, &ToolkitPalette::apply);
    // Needs the application object to exist already.
    qApp->installEventFilter(this);
    apply();
}

ToolkitPalette::~ToolkitPalette() = default;

void ToolkitPalette::apply()
{
    const QPalette palette = toolkitPalette(Palette::instance().scheme());
    QToolTip::setPalette(palette);
    // Reaches every widget class derived from QWidget that has no closer entry, which is why the
    // loop below touches only classes that have one.
    QApplication::setPalette(palette, "QWidget");
    for (const char* className : THEMED_CLASSES) {
        if (hasOwnPalette(className))
            QApplication::setPalette(palette, className);
    }
}

// A filter on the application sees the events of other objects too, hence the test of `watched`.
// The palettes are compared first so that apply() is not repeated while the program's are still in
// place. Returning false lets the event travel on.
bool ToolkitPalette::eventFilter(QObject* watched, QEvent* event)
{
    // A new application palette from the platform drops every class palette (and may bring its
    // own tooltip palette): the program's are set again.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        (!hasOwnPalette("QWidget") ||
         QToolTip::palette() != toolkitPalette(Palette::instance().scheme())))
        apply();
    return false;
}
