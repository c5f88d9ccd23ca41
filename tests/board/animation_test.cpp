// Animated images on the board: frames that change while shown, the pause, and what stops when
// nothing can be seen.
#include "project/project_file.h"
#include "support/animated_gif.h"
#include "support/fake_bridge.h"
#include "ui/board/board_menu.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/commands.h"
#include "workspace/decode_budget.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor RED(255, 0, 0);
const QColor BLUE(0, 0, 255);

// Two frames of 20 ms each, red then blue, and another animation beside it.
const QByteArray RED_BLUE = animated_gif::solidFrames(QSize(40, 30), {RED, BLUE}, 2);
const QByteArray GREEN_YELLOW =
    animated_gif::solidFrames(QSize(40, 30), {QColor(Qt::green), QColor(Qt::yellow)}, 2);

// Runs a real workspace, cache and board view against a fake host. Members are built in this order
// and destroyed in reverse, so the view, made from the workspace and the cache, goes before them.
// The view starts hidden: a test places its items and calls show() when playback is to begin.
struct AnimatedBoard : testing::Test
{
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache{64 * 1024 * 1024, 16 * 1024 * 1024, 2};
    BoardView view{workspace, cache};
    Doc* doc = workspace.newDoc();
    Asset first = makeAsset({RED_BLUE, "image/gif"}, 40, 30);
    Asset second = makeAsset({GREEN_YELLOW, "image/gif"}, 40, 30);

    AnimatedBoard()
    {
        // Both images are only registered here. Nothing is on the board until a test calls
        // setItems.
        doc->addAsset(first);
        doc->addAsset(second);
        view.resize(200, 150);
        view.setDoc(doc);
    }

    // Each call is a full paint of the view, also while it is hidden. Tests use that twice over:
    // to read a colour, and to check that a paint by itself starts no animation.
    QColor pixelAt(int x, int y)
    {
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        return image.pixelColor(x, y);
    }

    // Takes the board as an argument because one test compares two boards that share this cache.
    int decodes(BoardView& board, const Asset& asset)
    {
        return board.animations().decodesStarted(cache.sharedHandle(asset.url()));
    }

    // Frames shown after the first, decoded or kept.
    int steps(BoardView& board, const Asset& asset)
    {
        return board.animations().framesShown(cache.sharedHandle(asset.url()));
    }

    // Opens the menu with a right click at (150, 120), clear of the 40 x 30 image at the origin,
    // so it is the background's menu.
    QStringList menuLabels()
    {
        const QPoint at(150, 120);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // On release the button is already missing from the pressed buttons, as in Qt's own
            // release events.
            QMouseEvent click(type, at, view.mapToGlobal(at), Qt::RightButton,
                              type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&view, &click);
        }
        // Sent by hand, since mouse events passed to sendEvent do not make Qt produce a context
        // menu event.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &event);
        QStringList labels;
        for (const MenuEntry& entry : view.menu()->entries())
            labels.append(entry.separator ? QStringLiteral("-") : entry.label);
        // The labels are copied by now, so the result does not depend on what this command does to
        // the menu.
        view.run(Command::Deselect);
        return labels;
    }
};

TEST_F(AnimatedBoard, FramesChangeWhileShownAndTheFirstStaysWhilePaused)
{
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    view.show();
    // Blue, red and blue again: the return to red shows that the animation loops instead of ending
    // on its last frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(20, 15) == BLUE; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(20, 15) == RED; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(20, 15) == BLUE; }, 5000));

    // The pause goes through the binding of P and the resume below through the command itself, so
    // both routes are covered.
    runCommand(*commandForKey({QKeyCombination(Qt::Key_P), QKeyCombination(Qt::Key_P)}), workspace);
    EXPECT_TRUE(workspace.animationPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.animations().running(); }, 5000));
    EXPECT_EQ(pixelAt(20, 15), RED) << "paused, the first frame shows";
    // Must follow the pixelAt above, which is the paint this line is about.
    EXPECT_FALSE(view.animations().running()) << "a paint while paused schedules nothing";

    runCommand(Command::ToggleAnimation, workspace);
    EXPECT_FALSE(workspace.animationPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(20, 15) == BLUE; }, 5000));
}

TEST_F(AnimatedBoard, ALoopKeptIsNotDecodedAgainAndAnotherLevelKeepsItsOwn)
{
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    view.show();
    const quint64 key = cache.sharedHandle(first.url()).key;
    const KeptFrames& kept = view.animations().kept();
    // Checks one size of the loop, then counts decodes over further loops. A failed ASSERT leaves
    // only this lambda, not the test. Pixel (5, 5) is read because it lies inside the image at
    // both zooms: at 0.25 the image covers just 10 x 7.5 pixels.
    const auto loopsWithoutDecode = [&](QSize level) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return kept.complete(key, level); }, 5000));
        // Two frames at four bytes a pixel: 9600 bytes for 40 x 30 and 640 for 10 x 8.
        EXPECT_EQ(kept.keptBytes(), 2 * level.width() * level.height() * 4);
        const int decoded = decodes(view, first);
        const int shown = view.animations().framesShown(cache.sharedHandle(first.url()));
        // Two more loops, their frames on the board.
        for (const QColor& colour : {BLUE, RED, BLUE, RED})
            ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(5, 5) == colour; }, 5000));
        // Four colours are awaited, but blue may already be showing when the wait begins, so only
        // three changes are certain.
        EXPECT_GE(view.animations().framesShown(cache.sharedHandle(first.url())), shown + 3);
        EXPECT_EQ(decodes(view, first), decoded) << "frames kept are not decoded again";
    };
    loopsWithoutDecode(QSize(40, 30));
    // Taken before the zoom changes, so that the new level's two decodes count as new.
    const int decodedAtZoom = decodes(view, first);

    // A quarter of the size shows its level 2: the natural size's frames go, that level's are kept.
    doc->setView({0, 0, 0.25});
    // A quarter of 40 x 30 is 10 x 7.5, with the height rounded up to 8.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.level(key) == QSize(10, 8); }, 5000));
    // One frame of the natural size takes 4800 bytes, so a limit of 640 rules out even a single
    // one left behind.
    EXPECT_LE(kept.keptBytes(), 2 * 10 * 8 * 4) << "the natural size's frames were dropped";
    loopsWithoutDecode(QSize(10, 8));
    EXPECT_GE(decodes(view, first), decodedAtZoom + 2) << "the new level's loop was decoded";

    workspace.setAnimationPaused(true);
    // Checked without a wait: pausing has to drop the frames at once.
    EXPECT_EQ(kept.keptBytes(), 0) << "paused, nothing is kept";
}

TEST_F(AnimatedBoard, NothingIsDecodedOffScreenOrInAHiddenWindow)
{
    // Both images lie within the 200 pixel wide board, the second from x = 100 to 140.
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}, Item{"b", second.id(), 100, 0, 40, 30}});
    view.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return decodes(view, first) >= 2 && decodes(view, second) >= 2; }, 5000));

    // The second one moved far off the board: the first goes on, the second stops at once (one
    // decode may have been under way).
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}, Item{"b", second.id(), 5000, 0, 40, 30}});
    const int secondAtMove = decodes(view, second);
    const int secondStepsAtMove = steps(view, second);
    // Progress is measured in frames shown, because a loop that is kept goes on playing without
    // new decodes.
    const int firstAtMove = steps(view, first);
    // Four more frames are two whole loops, time enough for the second image to give itself away
    // if it still played.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps(view, first) >= firstAtMove + 4; }, 5000));
    EXPECT_LE(decodes(view, second), secondAtMove + 1);
    EXPECT_LE(steps(view, second), secondStepsAtMove + 1);

    // Hidden, nothing is awaited any more, while another window's board over the same image plays.
    view.hide();
    EXPECT_FALSE(view.animations().running()) << "no timer is left and no frame awaited";
    const int firstAtHide = decodes(view, first);
    const int firstStepsAtHide = steps(view, first);
    // Shares the cache and the image with the hidden view, yet the hidden view's own counts must
    // stay still while this one plays.
    BoardView other{workspace, cache};
    other.resize(200, 150);
    other.setDoc(doc);
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps(other, first) >= 4; }, 5000));
    EXPECT_EQ(decodes(view, first), firstAtHide);
    EXPECT_EQ(steps(view, first), firstStepsAtHide);
    EXPECT_EQ(view.animations().kept().keptBytes(), 0) << "hidden, its kept frames were dropped";
    EXPECT_FALSE(view.animations().running());
}

TEST_F(AnimatedBoard, AnotherProjectsBoardStopsTheAnimationsOfTheFirst)
{
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return decodes(view, first) >= 2; }, 5000));
    Doc* still = workspace.newDoc();
    view.setDoc(still);
    EXPECT_FALSE(view.animations().running());
    const QColor empty = pixelAt(20, 15);
    EXPECT_NE(empty, RED);
    EXPECT_NE(empty, BLUE);
    EXPECT_FALSE(view.animations().running()) << "a paint of the other project starts nothing";
}

TEST_F(AnimatedBoard, AnAnimationWhoseFramesTheBudgetRefusesShowsItsFirstFrame)
{
    // The limit put back at the end is DEFAULT_LIMIT, which need not be the one the environment
    // asked for.
    if (qEnvironmentVariableIsSet("OLVARENT_DECODE_BUDGET_MB"))
        GTEST_SKIP() << "the environment sets the decode budget's limit";
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    const DisplayHandle shared = cache.sharedHandle(first.url());
    // The view is still hidden, so these paints bring in the first frame without starting
    // playback. The limit has to drop before show(), or the second frame could be decoded first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pixelAt(20, 15) == RED && view.animations().isAnimated(shared); }, 5000));
    // Room for the first frame the cache holds, none for another.
    DecodeBudget::instance().setLimit(1000);
    view.show();
    // Kept in a variable instead of asserted, so that the limit is restored after a timeout too.
    // The budget is one shared instance, and a low limit would reach into later tests.
    const bool stopped = QTest::qWaitFor(
        [&] { return !view.animations().isAnimated(shared) && !view.animations().running(); },
        5000);
    DecodeBudget::instance().setLimit(DecodeBudget::DEFAULT_LIMIT);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(decodes(view, first), 1) << "refused once, not asked again";
    EXPECT_EQ(pixelAt(20, 15), RED);
}

TEST_F(AnimatedBoard, TheSavedProjectHoldsTheFilesOwnBytes)
{
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    view.show();
    // Waits for the second frame, so the save happens in the middle of playback and must still
    // hold the whole GIF, not the frame on show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelAt(20, 15) == BLUE; }, 5000));
    const ProjectContent content = readProject(encodeProject(*doc), QStringLiteral("p"));
    // Searches all stored images, so the test does not rely on their number or order.
    bool found = false;
    for (const auto& image : content.images)
        found = found || image.blob.bytes == RED_BLUE;
    EXPECT_TRUE(found);
}

TEST_F(AnimatedBoard, TheBackgroundMenuOffersThePauseOnlyWithAnAnimation)
{
    doc->setItems({Item{"a", first.id(), 0, 0, 40, 30}});
    // The view has not been shown or painted yet, so nothing has loaded the image.
    EXPECT_EQ(menuLabels(), (QStringList{"Select all", "Fit all", "Zoom 100%"}))
        << "before the image is known to be animated";
    view.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.animations().isAnimated(cache.sharedHandle(first.url())); }, 5000));
    EXPECT_EQ(menuLabels(), (QStringList{"Select all", "Fit all", "Zoom 100%", "Pause animation"}));
    workspace.setAnimationPaused(true);
    EXPECT_EQ(menuLabels(), (QStringList{"Select all", "Fit all", "Zoom 100%", "Play animation"}));
    EXPECT_EQ(commandRow(Command::ToggleAnimation).shortcut, "P");

    // Opened near the bottom edge, the taller menu still fits.
    const BoardMenu menu =
        BoardMenu::openAt({10, 150}, Viewport{200, 150}, false, true, nullptr, false);
    EXPECT_LE(menu.panelRect().bottom(), 150);
}

} // namespace
