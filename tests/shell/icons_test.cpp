#include "ui/shell/icons.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(StrokedIcon, DrawsTheLinesInTheColourWithoutFill)
{
    // A square outline on pixel centres: its edges are stroked, its inside stays empty.
    const QPixmap icon = strokedIcon(
        QStringLiteral("<rect x=\"2.5\" y=\"2.5\" width=\"11\" height=\"11\"/>"), QColor(0x23926b));
    ASSERT_EQ(icon.size(), QSize(16, 16));
    const QImage image = imageOf(icon);
    const QColor edge = image.pixelColor(8, 2);
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_NEAR(edge.red(), 0x23, 1);
    EXPECT_NEAR(edge.green(), 0x92, 1);
    EXPECT_NEAR(edge.blue(), 0x6b, 1);
    EXPECT_EQ(image.pixelColor(8, 8).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(StrokedIcon, LineWidthIsInViewBoxUnitsAndEndsAreRound)
{
    // A horizontal line across a 10-unit box drawn at 20 px, 2 units wide: 4 px thick, and its
    // round ends reach one unit (2 px) beyond its end points.
    const QPixmap icon = strokedIcon(QStringLiteral("<path d=\"M3 5h4\"/>"), Qt::black, 1.0,
                                     IconGeometry{10, 20, 2});
    const QImage image = imageOf(icon);
    EXPECT_GT(image.pixelColor(10, 8).alpha(), 200);
    EXPECT_GT(image.pixelColor(10, 11).alpha(), 200);
    EXPECT_EQ(image.pixelColor(10, 6).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 13).alpha(), 0);
    EXPECT_GT(image.pixelColor(4, 10).alpha(), 100); // inside the round start cap
    EXPECT_EQ(image.pixelColor(2, 10).alpha(), 0);
}

TEST(StrokedIcon, RendersSharpForTheDevicePixelRatio)
{
    const QPixmap icon = strokedIcon(QStringLiteral("<path d=\"M3.5 8h9\"/>"), Qt::white, 2.0);
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.devicePixelRatio(), 2.0);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(StrokedIcon, KeepsTheColoursAlpha)
{
    const QPixmap icon =
        strokedIcon(QStringLiteral("<path d=\"M1 8.5h14\"/>"), QColor(0, 0, 255, 102));
    const QColor centre = imageOf(icon).pixelColor(8, 8);
    EXPECT_NEAR(centre.alpha(), 102, 3);
    EXPECT_EQ(centre.blue(), 255);
}
