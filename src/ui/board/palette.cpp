/*
 * Looks colours up by name in one fixed table of dark and light pairs, and signals when the
 * version in force changes. The member color hands the current scheme to the static one, which
 * does the lookup, so either version can be read without switching. Colours are returned by value:
 * whoever stores one has to ask again after changed().
 */
#include "ui/board/palette.h"

#include <QHash>

namespace {

struct Entry
{
    QColor dark;
    QColor light;
};

// The opacity becomes an alpha of 0 to 255, rounded: 0.45 gives 114.75, so 115.
QColor black(double opacity)
{
    return QColor(0, 0, 0, qRound(opacity * 255));
}

const QHash<QString, Entry>& entries()
{
    // Built at the first call and shared from then on; names match exactly, leading dashes
    // included.
    static const QHash<QString, Entry> table = {
        {QStringLiteral("--bg"), {QColor(0x1e1e1e), QColor(0xf3f3f3)}},
        {QStringLiteral("--tabbar"), {QColor(0x1b1b1b), QColor(0xe9e9e9)}},
        {QStringLiteral("--tab"), {QColor(0x1b1b1b), QColor(0xe9e9e9)}},
        {QStringLiteral("--tab-active"), {QColor(0x2a2a2a), QColor(0xffffff)}},
        {QStringLiteral("--tab-hover"), {QColor(0x252525), QColor(0xf2f2f2)}},
        {QStringLiteral("--board"), {QColor(0x3c3c3c), QColor(0xe4e4e4)}},
        {QStringLiteral("--grid-dot"), {QColor(0x4a4a4a), QColor(0xc4c4c4)}},
        {QStringLiteral("--status"), {QColor(0x1f1f1f), QColor(0xececec)}},
        {QStringLiteral("--line"), {QColor(0x333333), QColor(0xd0d0d0)}},
        {QStringLiteral("--text"), {QColor(0xd6d6d6), QColor(0x1f1f1f)}},
        {QStringLiteral("--text-dim"), {QColor(0x9a9a9a), QColor(0x5f5f5f)}},
        {QStringLiteral("--accent"), {QColor(0x74c7a5), QColor(0x23926b)}},
        {QStringLiteral("--menu"), {QColor(0x2b2b2b), QColor(0xffffff)}},
        {QStringLiteral("--menu-hover"), {QColor(0x3a4a44), QColor(0xe1f2eb)}},
        {QStringLiteral("--hover"), {QColor(0x333333), QColor(0xdedede)}},
        {QStringLiteral("--border"), {QColor(0x444444), QColor(0xc8c8c8)}},
        {QStringLiteral("--input"), {QColor(0x111111), QColor(0xffffff)}},
        {QStringLiteral("--kbd"), {QColor(0x333333), QColor(0xffffff)}},
        {QStringLiteral("--kbd-border"), {QColor(0x555555), QColor(0xb5b5b5)}},
        {QStringLiteral("--shadow"), {black(0.45), black(0.18)}},
        {QStringLiteral("--item-shadow"), {black(0.35), black(0.2)}},
        {QStringLiteral("--overlay"), {black(0.5), black(0.3)}},
    };
    return table;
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
    // Stored before the signal, so that a slot asking for colours already gets the new ones.
    m_scheme = scheme;
    emit changed();
}

QColor Palette::color(const QString& entry) const
{
    return color(entry, m_scheme);
}

QColor Palette::color(const QString& entry, Scheme scheme)
{
    // The fallback is black in both versions, so an unknown name gives an opaque colour, not an
    // invalid one.
    const Entry found = entries().value(entry, Entry{Qt::black, Qt::black});
    return scheme == Scheme::Dark ? found.dark : found.light;
}
