/*
 * Picks the shell's font family from those installed and sizes it in pixels, independent of the
 * platform font's size.
 */
#include "ui/shell/shell_style.h"

#include <QFontDatabase>
#include <QGuiApplication>

QFont baseFont(int pixelSize)
{
    QFont font = QFontDatabase::families().contains(QStringLiteral("Segoe UI"))
                     ? QFont(QStringLiteral("Segoe UI"))
                     : QGuiApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}
