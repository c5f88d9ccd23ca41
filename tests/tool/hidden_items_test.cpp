/*
 * Checks which items may be left out of a picture because no pixel would show them, and that
 * pictures of heavily stacked boards come out right. The first tests give hiddenItems() lists
 * built by hand, ordered from the bottom up, and compare the flags it returns for each item. The
 * StackedBoard tests use whole documents instead: one compares drawBoardPicture() with what
 * BoardView draws for the same frame, the other runs the commands on 200,000 items in one spot.
 */
#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "tool/board_frame.h"
#include "tool/board_picture.h"
#include "tool/draw_test_support.h"
#include "tool/hidden_items.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes an item that shows its image whole, unturned and at full opacity; shown() changes these
// where a case needs it. Without an image number the item covers nothing.
DrawnItem at(QRectF box, std::optional<qsizetype> image, bool tiny = false)
{
    return DrawnItem{box, true, tiny, image, ShownPart(), 0, 1};
}

// The item as it is with how it shows its image changed.
DrawnItem shown(DrawnItem item, double rotation, double opacity, ShownPart part = ShownPart())
{
    item.rotation = rotation;
    item.opacity = opacity;
    item.part = part;
    return item;
}

std::vector<DrawnItem> shownStack(qsizetype count, QRectF box, qsizetype image, double opacity,
                                  ShownPart part = ShownPart())
{
    return std::vector<DrawnItem>(size_t(count), shown(at(box, image), 0, opacity, part));
}

// Images 0 and 1 are opaque, 2 and 3 are not.
const std::vector<bool> OPAQUE = {true, true, false, false};
// The picture's area, against which items are tested for lying wholly outside.
const QRectF PICTURE(0, 0, 1000, 1000);

std::vector<DrawnItem> stack(qsizetype count, QRectF box, qsizetype image)
{
    return std::vector<DrawnItem>(size_t(count), at(box, image));
}

// Later items lie on top, so a + b puts the items of b above those of a.
std::vector<DrawnItem> operator+(std::vector<DrawnItem> a, const std::vector<DrawnItem>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

qsizetype countOf(const std::vector<bool>& hidden)
{
    return std::count(hidden.begin(), hidden.end(), true);
}

TEST(HiddenItems, OnlyWhatNoPixelShowsIsLeftOut)
{
    const QRectF box(100, 100, 200, 100);
    // Larger than the box by at least 50 on each side, which leaves room for the box's shadow.
    const QRectF cover(50, 50, 400, 300);
    struct Case
    {
        const char* name;
        std::vector<DrawnItem> items;
        // Per item, hidden or not; for long stacks the number hidden and which come first.
        std::vector<bool> hidden;
    };
    // An item is hidden only if one opaque image above covers its box and its shadow. A cover 155
    // high ends at 205, just 5 below the box, too little for the shadow. Fading or turning the
    // cover makes it count no longer, but cropping, mirroring or greying does not, as the image
    // still fills its whole box. In the last case the two covers reach from 40 to 240 and from 230
    // to 430, so together they cover the box from 100 to 300, yet covers are tried one at a time.
    const QList<Case> cases = {
        {"under an opaque image, shadow and all", {at(box, 2), at(cover, 0)}, {true, false}},
        {"under a transparent image", {at(box, 0), at(cover, 2)}, {false, false}},
        {"under an image that shows none", {at(box, 0), at(cover, std::nullopt)}, {false, false}},
        {"its shadow reaching out below",
         {at(box, 0), at(QRectF(50, 50, 400, 155), 0)},
         {false, false}},
        {"the same box: its shadow shows around", {at(box, 0), at(box, 1)}, {false, false}},
        {"a tiny item under a tiny item",
         {at({10, 10, 1, 1}, 0, true), at({10, 10, 1, 1}, 0, true)},
         {false, false}},
        {"a tiny item under an opaque image",
         {at({60, 60, 1, 1}, 2, true), at(cover, 1)},
         {true, false}},
        {"outside the picture", {at({2000, 0, 10, 10}, 0), at(box, 0)}, {true, false}},
        {"under an opaque image faded", {at(box, 2), shown(at(cover, 0), 0, 0.5)}, {false, false}},
        {"under an opaque image turned", {at(box, 2), shown(at(cover, 0), 30, 1)}, {false, false}},
        {"under an opaque image cropped, mirrored and grey",
         {at(box, 2), shown(at(cover, 0), 0, 1,
                            {.cropX = 0.5,
                             .cropY = 0,
                             .cropW = 0.5,
                             .cropH = 1,
                             .flipX = true,
                             .flipY = false,
                             .grey = true})},
         {true, false}},
        {"covered by the union of two but neither alone",
         {at(box, 0), at({40, 40, 200, 300}, 0), at({230, 40, 200, 300}, 0)},
         {false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hiddenItems(c.items, OPAQUE, PICTURE), c.hidden) << c.name;
}

// Items on one box do not hide each other outright, since their shadows show around it. In a deep
// stack, though, only the topmost SATURATED are kept and those below are left out.
TEST(HiddenItems, OfManyItemsOnOneBoxOnlyTheTopmostThatShowAreKept)
{
    const QRectF box(100, 100, 200, 100);
    struct Case
    {
        const char* name;
        std::vector<DrawnItem> items;
        // How many are hidden: always the lowest of the stack above what else touches it.
        qsizetype hidden;
        qsizetype firstHidden;
    };
    // An opaque image on top joins the stack whatever lies below it, so 300 and 300 opaque ones
    // leave out 600 - SATURATED from the very bottom. With transparent images, a different image
    // or a change to grey ends the stack: only the upper 300 are thinned, from index 300. An item
    // that touches the box ends it too: it has index 300 itself, so the first one hidden is 301.
    // An item far away does not, and the items on both sides of it count as one stack.
    const QList<Case> cases = {
        {"opaque images", stack(1000, box, 0), 1000 - SATURATED, 0},
        {"as many as are kept", stack(SATURATED, box, 0), 0, 0},
        {"one transparent image", stack(600, box, 2), 600 - SATURATED, 0},
        {"transparent images under an opaque one", stack(300, box, 2) + stack(1, box, 0),
         301 - SATURATED, 0},
        {"two transparent images", stack(300, box, 2) + stack(300, box, 3), 300 - SATURATED, 300},
        {"two opaque images", stack(300, box, 0) + stack(300, box, 1), 600 - SATURATED, 0},
        {"another item touching them part way up",
         stack(300, box, 0) + std::vector<DrawnItem>{at({290, 150, 50, 50}, 2)} +
             stack(400, box, 0),
         400 - SATURATED, 301},
        {"opaque images faded alike", shownStack(1000, box, 0, 0.5), 1000 - SATURATED, 0},
        {"transparent images under an opaque one faded",
         stack(300, box, 2) + shownStack(1, box, 0, 0.5), 0, 0},
        {"one image shown in colour under it in grey",
         stack(300, box, 2) + shownStack(300, box, 2, 1,
                                         {.cropX = 0,
                                          .cropY = 0,
                                          .cropW = 1,
                                          .cropH = 1,
                                          .flipX = false,
                                          .flipY = false,
                                          .grey = true}),
         300 - SATURATED, 300},
        {"another item far away",
         stack(300, box, 0) + std::vector<DrawnItem>{at({600, 600, 10, 10}, 2)} +
             stack(300, box, 0),
         600 - SATURATED, 0},
    };
    for (const Case& c : cases) {
        const std::vector<bool> hidden = hiddenItems(c.items, OPAQUE, PICTURE);
        EXPECT_EQ(countOf(hidden), c.hidden) << c.name;
        // With nothing hidden there is no first one to look for.
        if (c.hidden > 0) {
            EXPECT_EQ(std::find(hidden.begin(), hidden.end(), true) - hidden.begin(), c.firstHidden)
                << c.name;
        }
        // The topmost are always kept.
        EXPECT_FALSE(hidden.back()) << c.name;
    }
}

// A board in the window and in a picture of the tool.
struct StackedBoard : ToolTest
{
    // The order matters: the workspace is built on the host, and the view on the workspace and the
    // cache, so each must exist before the next and outlive it.
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache{64 * 1024 * 1024};
    BoardView view{workspace, cache};
    Doc* doc = workspace.newDoc();

    // The palette is shared by the whole process, so the scheme is put back for the tests that
    // follow.
    ~StackedBoard() override { Palette::instance().setScheme(Scheme::Dark); }

    QImage grab()
    {
        // The same format as the picture is converted to, so that both can be compared pixel by
        // pixel.
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        return image;
    }
};

TEST_F(StackedBoard, APictureThatLeavesOutWhatIsHiddenIsTheWindowsPictureOfEveryItem)
{
    QImage half(64, 48, QImage::Format_ARGB32);
    half.fill(QColor(0, 200, 0, 120));
    const QString jpeg =
        addImage(*doc, encodedImage(gradient(320, 240), "JPG"), "image/jpeg", {320, 240});
    const QString other =
        addImage(*doc, encodedImage(gradient(120, 90), "JPG"), "image/jpeg", {120, 90});
    const QString glass = addImage(*doc, encodedImage(half, "PNG"), "image/png", {64, 48});
    // Bytes that cannot be decoded under a type that has no transparency: trusting the type alone
    // would make this item an opaque cover.
    const QString broken = addImage(*doc, "no image at all", "image/jpeg", {100, 100});
    ItemList items;
    // The id is the item's index, and each item added lies above those before it.
    const auto add = [&](const QString& image, double x, double y, double w, double h) {
        items.append({QString::number(items.size()), image, x, y, w, h});
    };
    // A stack of photos on one box, covered in part by a later one; a stack of a transparent
    // image; photos under a larger one; a damaged JPEG over a photo, which still shows through.
    for (int i = 0; i < 400; ++i)
        add(i % 3 ? jpeg : other, 0, 0, 320, 240);
    // Reaches over the lower right corner of the stack, so it covers that only in part.
    add(other, 250, 180, 120, 90);
    for (int i = 0; i < 300; ++i)
        add(glass, 400, 0, 160, 120);
    // Lies wholly within the larger photo added next, with 20 to spare on the left and 10 at the
    // top.
    add(other, 420, 200, 40, 30);
    add(jpeg, 400, 190, 240, 180);
    add(jpeg, 20, 320, 100, 80);
    add(broken, 0, 300, 200, 150);
    doc->setItems(items);
    const QString file = put(QStringLiteral("stacked.olvarent"), encodeProject(*doc));

    IndexedProject project(file);
    const BoardFrame frame = frameForWidth(items, 400);
    const QImage picture = drawBoardPicture(project, {frame, false, std::nullopt})
                               .convertToFormat(QImage::Format_RGB32);

    // The window draws every item.
    const QRgb board = Palette::instance().color(PaletteRole::Board).rgb();
    // The view takes the picture's size and, below, its pan and zoom, so that a pixel means the
    // same place in both.
    view.resize(frame.size);
    Doc* empty = workspace.newDoc();
    // The only item is far outside the view, so the window draws just the board and its grid.
    // Where this image differs from the board's colour there is a grid mark, and those pixels are
    // not compared.
    empty->setItems({{"far", "none", 1e7, 1e7, 1, 1}});
    empty->setView(frame.view);
    view.setDoc(empty);
    const QImage grid = grab();
    doc->setView(frame.view);
    view.setDoc(doc);
    int most = 0;
    int compared = 0;
    // The comparison is repeated for up to 10 seconds while events are handled, which gives the
    // window time to finish showing its images. Both counters start again each time, so they hold
    // the last attempt's values afterwards.
    const bool same = QTest::qWaitFor(
        [&] {
            const QImage window = grab();
            most = 0;
            compared = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    if (grid.pixel(x, y) != board)
                        continue;
                    ++compared;
                    const QRgb a = window.pixel(x, y), b = picture.pixel(x, y);
                    most =
                        std::max({most, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            }
            // A channel may be off by 2 of 255, which leaves room for rounding where layers are
            // blended.
            return most <= 2;
        },
        10000);
    EXPECT_TRUE(same) << "pixels differ by up to " << most;
    // If almost nothing had been compared, the largest difference would stay 0 and the check above
    // would pass without proof, so more than nine tenths must count.
    EXPECT_GT(compared, picture.width() * picture.height() * 9 / 10);
    // The photo under the damaged one shows through it.
    const QPointF inside = QPointF(70, 360) * frame.view.zoom + QPointF(frame.view.x, frame.view.y);
    // The point (70, 360) is the middle of the photo at (20, 320), which is 100 x 80, brought into
    // the picture by the frame's zoom and offset.
    EXPECT_NE(picture.pixel(inside.toPoint()), board);
}

TEST_F(StackedBoard, AThumbnailOfTwoHundredThousandItemsOnOneSpotIsMade)
{
    const QString jpeg =
        addImage(*doc, encodedImage(gradient(320, 240), "JPG"), "image/jpeg", {320, 240});
    const QString png =
        addImage(*doc, encodedImage(gradient(64, 48), "PNG"), "image/png", {64, 48});
    ItemList items;
    items.reserve(200000);
    // The two images alternate, so the stack is not one image repeated. The last index, 199999, is
    // odd, which puts the JPEG on top.
    for (int i = 0; i < 200000; ++i)
        items.append({QString::number(i), i % 2 ? jpeg : png, 0, 0, 320, 240});
    doc->setItems(items);
    const QString file = put(QStringLiteral("stack.olvarent"), encodeProject(*doc));
    const QString out = path(QStringLiteral("stack.png"));
    for (const QStringList& arguments :
         {QStringList{"thumbnail", "-s", "256", file, out}, QStringList{"render", file, out}}) {
        // Both commands write to the same path; without this the second could pass on the first
        // one's picture.
        QFile::remove(out);
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.status, TOOL_OK) << result.err;
        const QImage picture(out);
        // The topmost item, a photo, shows in the middle.
        EXPECT_NE(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 0);
    }
}

} // namespace
