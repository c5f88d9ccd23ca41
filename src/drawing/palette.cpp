/*
 * Maps each colour role to a fixed dark and light pair and returns the half that fits a scheme.
 * Callers share one instance holding the current scheme; switching it emits a signal, after which
 * the same role gives the other colour. No colour is cached here, so whoever keeps one must ask
 * again after that signal.
 */
#include "drawing/palette.h"

namespace {

struct Entry
{
    QColor dark;
    QColor light;
};

QColor black(double opacity)
{
    // Opacity becomes an 8-bit alpha: 0.45 * 255 = 114.75, stored as 115.
    return QColor(0, 0, 0, qRound(opacity * 255));
}

// A role missing here fails the build (-Wswitch).
Entry entryOf(PaletteRole role)
{
    switch (role) {
    case PaletteRole::Bg:
        // A QColor made from a plain RGB number is opaque, whatever its top byte holds.
        return {QColor(0x1e1e1e), QColor(0xf3f3f3)};
    case PaletteRole::Tabbar:
        return {QColor(0x1b1b1b), QColor(0xe9e9e9)};
    case PaletteRole::Tab:
        return {QColor(0x1b1b1b), QColor(0xe9e9e9)};
    case PaletteRole::TabActive:
        return {QColor(0x2a2a2a), QColor(0xffffff)};
    case PaletteRole::TabHover:
        return {QColor(0x252525), QColor(0xf2f2f2)};
    case PaletteRole::Board:
        return {QColor(0x3c3c3c), QColor(0xe4e4e4)};
    case PaletteRole::GridDot:
        return {QColor(0x4a4a4a), QColor(0xc4c4c4)};
    case PaletteRole::Status:
        return {QColor(0x1f1f1f), QColor(0xececec)};
    case PaletteRole::Line:
        return {QColor(0x333333), QColor(0xd0d0d0)};
    case PaletteRole::Text:
        return {QColor(0xd6d6d6), QColor(0x1f1f1f)};
    case PaletteRole::TextDim:
        return {QColor(0x9a9a9a), QColor(0x5f5f5f)};
    case PaletteRole::Accent:
        return {QColor(0x74c7a5), QColor(0x23926b)};
    case PaletteRole::Menu:
        return {QColor(0x2b2b2b), QColor(0xffffff)};
    case PaletteRole::MenuHover:
        return {QColor(0x3a4a44), QColor(0xe1f2eb)};
    case PaletteRole::Hover:
        return {QColor(0x333333), QColor(0xdedede)};
    case PaletteRole::Border:
        return {QColor(0x444444), QColor(0xc8c8c8)};
    case PaletteRole::Input:
        return {QColor(0x111111), QColor(0xffffff)};
    case PaletteRole::Kbd:
        return {QColor(0x333333), QColor(0xffffff)};
    case PaletteRole::KbdBorder:
        return {QColor(0x555555), QColor(0xb5b5b5)};
    case PaletteRole::Shadow:
        return {black(0.45), black(0.18)};
    case PaletteRole::ItemShadow:
        // ItemShadows bakes this colour, alpha included, into its pixmaps, so a new scheme reaches
        // them only through setColour().
        return {black(0.35), black(0.2)};
    case PaletteRole::Overlay:
        return {black(0.5), black(0.3)};
    }
    // Stands after the switch because a default label would silence -Wswitch.
    return {Qt::black, Qt::black};
}

} // namespace

Palette& Palette::instance()
{
    static Palette palette;
    return palette;
}

void Palette::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so a directly called slot already reads the new scheme's colours.
    m_scheme = scheme;
    emit changed();
}

QColor Palette::color(PaletteRole role) const
{
    return color(role, m_scheme);
}

QColor Palette::color(PaletteRole role, Scheme scheme)
{
    const Entry entry = entryOf(role);
    return scheme == Scheme::Dark ? entry.dark : entry.light;
}
