#include "ui/board/scaled_images.h"
#include "workspace/background_work.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

QImage source(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// Bytes of one 100 x 50 scaled image.
constexpr qint64 ONE = 100 * 50 * 4;
constexpr QSize SIZE(100, 50);

struct Scaled
{
    QList<quint64> ready;
    ScaledImages images;

    explicit Scaled(qint64 budget)
        : images([this](DisplayHandle handle) { ready.append(handle.key); }, budget)
    {}

    // The copy once a worker has made it; its cache key.
    qint64 made(quint64 handle, const QImage& from)
    {
        const qsizetype before = ready.count(handle);
        images.scaled(DisplayHandle{handle}, from, SIZE, 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready.count(handle) > before; }));
        const QImage* copy = images.scaled(DisplayHandle{handle}, from, SIZE, 1);
        return copy && copy->size() == SIZE ? copy->cacheKey() : 0;
    }
};

TEST(ScaledImages, ScalesOnAWorkerAndKeepsWhatLeftTheScreenWhileItFits)
{
    Scaled scaled(3 * ONE);
    const QImage a = source(200, 100);
    const QImage b = source(400, 200);
    EXPECT_EQ(scaled.images.scaled(DisplayHandle{1}, a, SIZE, 1), nullptr);
    const qint64 first = scaled.made(1, a);
    EXPECT_NE(first, 0);
    EXPECT_NE(scaled.made(2, b), 0);
    scaled.images.endPaint();

    // Panned out of view for a while and back: not scaled again.
    for (int paint = 0; paint < 5; ++paint) {
        scaled.images.scaled(DisplayHandle{2}, b, SIZE, 1);
        scaled.images.endPaint();
    }
    const QImage* again = scaled.images.scaled(DisplayHandle{1}, a, SIZE, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cacheKey(), first);
    EXPECT_EQ(scaled.images.heldBytes(), 2 * ONE);

    // A sharper level of the image: the old copy stands in until the new one is made.
    const QImage sharper = source(800, 400);
    const QImage* standIn = scaled.images.scaled(DisplayHandle{1}, sharper, SIZE, 1);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->cacheKey(), first);
    const qint64 renewed = scaled.made(1, sharper);
    EXPECT_NE(renewed, 0);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(scaled.images.heldBytes(), 2 * ONE);

    // An image already of the size on screen needs no worker.
    const QImage exact = source(100, 50);
    const QImage* same = scaled.images.scaled(DisplayHandle{3}, exact, SIZE, 1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->cacheKey(), exact.cacheKey());
}

TEST(ScaledImages, OverBudgetDropsTheLeastRecentlyDrawnButNeverWhatTheLastPaintDrew)
{
    Scaled scaled(2 * ONE);
    const QImage image = source(200, 100);
    const qint64 first = scaled.made(1, image);
    scaled.images.endPaint();
    const qint64 second = scaled.made(2, image);
    scaled.images.endPaint();
    scaled.made(3, image);
    scaled.images.endPaint();
    // 1 was drawn longest ago and went; 2 stayed.
    EXPECT_EQ(scaled.images.heldBytes(), 2 * ONE);
    const QImage* kept = scaled.images.scaled(DisplayHandle{2}, image, SIZE, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->cacheKey(), second);
    EXPECT_EQ(scaled.images.scaled(DisplayHandle{1}, image, SIZE, 1), nullptr);
    EXPECT_NE(scaled.made(1, image), first);
    scaled.images.endPaint();

    // One paint that alone needs more than the budget has copies made while they fit beside what
    // it drew, and draws the others scaled on the fly: what is held stays within the budget.
    for (quint64 handle = 10; handle < 14; ++handle)
        scaled.images.scaled(DisplayHandle{handle}, image, SIZE, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scaled.ready.count(10) && scaled.ready.count(11); }));
    for (quint64 handle = 10; handle < 14; ++handle)
        EXPECT_EQ(scaled.images.scaled(DisplayHandle{handle}, image, SIZE, 1) != nullptr,
                  handle < 12)
            << handle;
    scaled.images.endPaint();
    EXPECT_EQ(scaled.images.heldBytes(), 2 * ONE);
    EXPECT_FALSE(scaled.ready.count(12) || scaled.ready.count(13));
}

#ifdef Q_OS_LINUX
TEST(BackgroundWork, WorkersYieldToTheInterfaceThreadButItKeepsItsShare)
{
    const int interface = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int worker = interface;
    std::thread([&worker] {
        yieldToInterface();
        yieldToInterface();
        worker = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    EXPECT_EQ(worker, BACKGROUND_NICENESS);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), interface);
}
#endif

} // namespace

namespace {

TEST(ScaledImages, ItemsThatShowOneImageDifferentlyKeepACopyEachOfOneSize)
{
    Scaled scaled(8 * ONE);
    const QImage image = source(400, 200);
    const ShownPart grey{.cropX = 0,
                         .cropY = 0,
                         .cropW = 1,
                         .cropH = 1,
                         .flipX = false,
                         .flipY = false,
                         .grey = true,
                         .turn = 0};
    const ShownPart half{.cropX = 0.5,
                         .cropY = 0,
                         .cropW = 0.5,
                         .cropH = 1,
                         .flipX = true,
                         .flipY = false,
                         .grey = false,
                         .turn = 0};
    for (const ShownPart& part : {ShownPart(), grey, half}) {
        const qsizetype before = scaled.ready.size();
        scaled.images.scaled(DisplayHandle{1}, image, SIZE, 1, part);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scaled.ready.size() > before; }));
    }
    // Each part keeps its own copy, made as shownCopy makes it; none is made again.
    for (const ShownPart& part : {ShownPart(), grey, half}) {
        const QImage* copy = scaled.images.scaled(DisplayHandle{1}, image, SIZE, 1, part);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(*copy, shownCopy(image, part, SIZE));
    }
    scaled.images.endPaint();
    EXPECT_EQ(scaled.images.heldBytes(), 3 * ONE);
}

} // namespace
