/*
 * Checks what copying a selected item puts on the clipboard: the image's own bytes when the item
 * shows it unchanged, a newly drawn PNG when it is cropped, mirrored, turned, greyed or faded, and
 * an error with the clipboard left alone when that picture is too large for the decode budget. The
 * fixture places one small PNG, and copyWith() swaps in an altered copy of that item, selects it,
 * copies it and reads the clipboard back. Clipboard and decode budget are shared by the whole
 * process, so the code here clears or restores them itself.
 */
#include "drawing/grey_pixels.h"
#include "workspace/decode_budget.h"
#include "workspace_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <functional>

namespace {

// 6 x 4 pixels, each its own colour, so that a copy moved, turned or mirrored by a pixel shows.
QImage distinct()
{
    // The factors below keep each channel within 0 to 255 for this size: red ends at 210, green at
    // 200, and blue falls from 200 to 20. A larger image would need smaller factors.
    QImage image(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x + 10, 60 * y + 20, 200 - 30 * x - 10 * y));
    }
    return image;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct CopyAsShown : WorkspaceTest
{
    // Initialised before the constructor's body runs, which hands these bytes to the workspace.
    QByteArray png = pngOf(distinct());
    // The item as first placed. Each copy starts from it, so changes do not add up from case to
    // case.
    Item placed;

    CopyAsShown()
    {
        run(workspace.addImages({{png, "image/png"}}, std::nullopt));
        placed = first->items().front();
    }

    // Copies the one item with its fields changed as `change` says, and gives what the clipboard
    // holds.
    QByteArray copyWith(const std::function<void(Item&)>& change)
    {
        Item item = placed;
        change(item);
        first->setItems({item});
        first->selectAll();
        // With the clipboard emptied first, a copy that sets nothing yields an empty array, not
        // the PNG left by the case before.
        QGuiApplication::clipboard()->clear();
        run(workspace.copySelected());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data("image/png") : QByteArray();
    }
};

TEST_F(CopyAsShown, AnItemThatShowsItsImageAsItIsCopiesTheImagesOwnBytes)
{
    // Its place and size on the board are no change to the image.
    const QByteArray copied = copyWith([](Item& item) {
        item.x = 40;
        item.w = 300;
        item.h = 17;
    });
    // Compares encoded bytes, not pixels, so decoding the image and encoding it again would fail
    // here wherever the encoder writes other bytes.
    EXPECT_EQ(copied, png);
}

TEST_F(CopyAsShown, AChangedItemCopiesItsImageAsShownAtTheImagesOwnResolution)
{
    const QImage source = distinct();
    const int w = source.width();
    const int h = source.height();
    // Per case: the change, the copy's size, and the source pixel each copied pixel shows.
    const struct
    {
        const char* name;
        std::function<void(Item&)> change;
        QSize size;
        // Maps a copied pixel back to its source. Mirroring comes before turning: with 270 degrees
        // and flipY, copied (0, 0) shows source (5, 3), where turning first would show (0, 0). The
        // crop by 1/6 and 0.25 skips one column and one row, so its (0, 0) shows (1, 1).
        std::function<QPoint(int, int)> from;
        bool grey;
        // Opacity scaled to a byte: 0.4 * 255 is 102.
        int alpha;
    } cases[] = {
        {"mirrored horizontally",
         [](Item& i) { i.flipX = true; },
         {w, h},
         [&](int x, int y) { return QPoint(w - 1 - x, y); },
         false,
         255},
        {"mirrored vertically",
         [](Item& i) { i.flipY = true; },
         {w, h},
         [&](int x, int y) { return QPoint(x, h - 1 - y); },
         false,
         255},
        {"cropped",
         [](Item& i) { i.cropX = 1.0 / 6, i.cropY = 0.25, i.cropW = 0.5, i.cropH = 0.5; },
         {3, 2},
         [](int x, int y) { return QPoint(x + 1, y + 1); },
         false,
         255},
        {"cropped and mirrored",
         [](Item& i) { i.cropX = 0.5, i.cropW = 0.5, i.flipX = true; },
         {3, h},
         [](int x, int y) { return QPoint(5 - x, y); },
         false,
         255},
        {"turned 90 degrees",
         [](Item& i) { i.rotation = 90; },
         {h, w},
         [&](int x, int y) { return QPoint(y, h - 1 - x); },
         false,
         255},
        {"turned 270 degrees and mirrored vertically",
         [](Item& i) { i.rotation = 270, i.flipY = true; },
         {h, w},
         [&](int x, int y) { return QPoint(w - 1 - y, h - 1 - x); },
         false,
         255},
        {"in grey",
         [](Item& i) { i.grey = true; },
         {w, h},
         [](int x, int y) { return QPoint(x, y); },
         true,
         255},
        {"in grey at 40 %",
         [](Item& i) { i.grey = true, i.opacity = 0.4; },
         {w, h},
         [](int x, int y) { return QPoint(x, y); },
         true,
         102},
    };
    for (const auto& c : cases) {
        QImage copied;
        ASSERT_TRUE(copied.loadFromData(copyWith(c.change), "PNG")) << c.name;
        EXPECT_EQ(workspace.notice(), "Image copied") << c.name;
        copied = copied.convertToFormat(QImage::Format_ARGB32);
        // Must stop the test on a mismatch, since the loops below would otherwise ask for source
        // pixels outside the image.
        ASSERT_EQ(copied.size(), c.size) << c.name;
        for (int y = 0; y < copied.height(); ++y) {
            for (int x = 0; x < copied.width(); ++x) {
                QRgb expected = source.pixel(c.from(x, y));
                if (c.grey)
                    expected = greyPixel(expected);
                const QRgb got = copied.pixel(x, y);
                // Fading rounds each channel through premultiplied pixels.
                const int slack = c.alpha == 255 ? 0 : 2;
                // At alpha 102 one step of a premultiplied channel is 2.5 steps of the plain
                // colour, so rounding to the nearest can be off by about 1.25; the slack of 2
                // covers that. Opaque pixels must match exactly.
                EXPECT_LE(std::abs(qAlpha(got) - c.alpha), 1) << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(qRed(got) - qRed(expected)), slack)
                    << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(qGreen(got) - qGreen(expected)), slack)
                    << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(qBlue(got) - qBlue(expected)), slack)
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(CopyAsShown, AFreeTurnCopiesTheTurnedFrameOnATransparentSurround)
{
    QImage copied;
    ASSERT_TRUE(copied.loadFromData(copyWith([](Item& i) { i.rotation = 30; }), "PNG"));
    // The bounds of a 6 x 4 frame turned by 30 degrees: 6 cos 30 + 4 sin 30 by 6 sin 30 + 4 cos 30.
    const double c = std::cos(M_PI / 6);
    const double s = std::sin(M_PI / 6);
    // In numbers, 7.196 by 6.464, rounded up to 8 x 7, so that no part of the frame is cut off.
    EXPECT_EQ(copied.size(), QSize(int(std::ceil(6 * c + 4 * s)), int(std::ceil(6 * s + 4 * c))));
    EXPECT_EQ(qAlpha(copied.pixel(0, 0)), 0) << "the corners lie outside the turned frame";
    EXPECT_EQ(qAlpha(copied.pixel(copied.width() / 2, copied.height() / 2)), 255);
}

TEST_F(CopyAsShown, APictureBeyondTheDecodeBudgetIsRefusedAndTheClipboardKept)
{
    // The limit is changed below and then put back to the built-in default, which would override
    // one given by the environment.
    if (qEnvironmentVariableIsSet("OLVARENT_DECODE_BUDGET_MB"))
        GTEST_SKIP() << "the decode budget is set from outside";
    // A strip of 4000 x 1 pixels decodes in a few kilobytes; turned by 45 degrees its picture is
    // 2830 pixels square (4000 cos 45 + sin 45, rounded up), 32 MB.
    QImage strip(4000, 1, QImage::Format_RGB32);
    strip.fill(Qt::green);
    run(workspace.addImages({{pngOf(strip), "image/png"}}, std::nullopt));
    // The fixture's own image is already on the board, so the strip is the last item.
    Item item = first->items().back();
    item.rotation = 45;
    first->setItems({item});
    first->selectAll();
    auto* kept = new QMimeData;
    kept->setText("kept");
    QGuiApplication::clipboard()->setMimeData(kept);

    // 4 MB leaves room for the strip's 16000 bytes but not for the turned picture, so it is the
    // drawing that is refused, not the decoding.
    DecodeBudget::instance().setLimit(qint64(4) << 20);
    run(workspace.copySelected());
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would inherit the small limit.
    DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT);

    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().startsWith("The image cannot be drawn at 2830 x 2830 pixels"))
        << host.errors.front().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

} // namespace
