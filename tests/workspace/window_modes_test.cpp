/*
 * Runs window commands against a fake set of window modes, so that no real window has to change.
 * The fixture hangs the fake on the workspace's host. A key is looked up as a command and run on
 * the workspace, after which a test reads the result from the fake, from the workspace's notice or
 * from the state computed for a menu entry. The opacity stepping is also checked by itself, as
 * plain arithmetic.
 */
#include "support/fake_window_modes.h"
#include "workspace/commands.h"
#include "workspace/window_modes.h"
#include "workspace_test_support.h"

#include <gtest/gtest.h>

namespace {

struct WindowModesTest : WorkspaceTest
{
    // The base fixture has already built the host, the workspace and a first document by now, so
    // the modes are attached to a workspace that exists.
    WindowModesTest() { host.modes = &modes; }

    void press(Qt::Key key)
    {
        const QKeyCombination combination(key);
        const std::optional<Command> command = commandForKey({combination, combination});
        // A failed ASSERT returns from this helper alone: the command is not run, but the calling
        // test goes on.
        ASSERT_TRUE(command.has_value()) << QKeySequence(key).toString().toStdString();
        runCommand(*command, workspace);
    }

    FakeWindowModes modes;
};

TEST(WindowOpacity, StepsByTenWithinTwentyAndAHundred)
{
    struct Case
    {
        int from;
        int direction;
        int to;
    };
    // A value between tens moves to the next ten in the given direction, so 85 goes down to 80,
    // not 75. A start outside the range lands on its nearest limit: 0 stepped up gives 20, and 250
    // stepped down gives 100.
    const Case cases[] = {{100, -1, 90}, {30, -1, 20}, {20, -1, 20}, {90, 1, 100}, {100, 1, 100},
                          {85, -1, 80},  {85, 1, 90},  {25, -1, 20}, {0, 1, 20},   {250, -1, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(steppedOpacity(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST_F(WindowModesTest, KeysToggleFullScreenAndStepOpacityDownToItsFloor)
{
    press(Qt::Key_F11);
    EXPECT_TRUE(modes.isOn(WindowMode::FullScreen));
    press(Qt::Key_F11);
    EXPECT_FALSE(modes.isOn(WindowMode::FullScreen));

    // Eight steps lead from 100 to 20. The other four must change nothing, and the single step up
    // that follows must give 30 at once.
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_F9);
    EXPECT_EQ(modes.percent, OPACITY_MIN);
    EXPECT_EQ(workspace.notice(), QStringLiteral("Window opacity 20%"));
    press(Qt::Key_F10);
    EXPECT_EQ(modes.percent, 30);
    EXPECT_EQ(workspace.notice(), QStringLiteral("Window opacity 30%"));
}

TEST_F(WindowModesTest, ACommandThePlatformCannotDoChangesNothingAndSaysWhy)
{
    const QString reason = QStringLiteral("Wayland does not let a program keep its window on top");
    // An entry in the fake's reasons makes that command unavailable, and its text is expected both
    // as the notice and as the menu's tool tip.
    modes.reasons.insert(Command::AlwaysOnTop, reason);
    modes.reasons.insert(Command::MoreTransparent, QStringLiteral("no opacity here"));
    runCommand(Command::AlwaysOnTop, workspace);
    EXPECT_FALSE(modes.isOn(WindowMode::OnTop));
    EXPECT_EQ(workspace.notice(), reason);
    press(Qt::Key_F9);
    EXPECT_EQ(modes.percent, OPACITY_MAX);

    const WindowCommandState state = windowCommandState(Command::AlwaysOnTop, &modes);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.toolTip, reason);
}

TEST_F(WindowModesTest, MenuStateFollowsTheModesAndTheOpacityLimits)
{
    // The mode is set on the fake directly, so this depends on no command having run.
    modes.on.insert(WindowMode::ClickThrough);
    const WindowCommandState clickThrough = windowCommandState(Command::ClickThrough, &modes);
    EXPECT_TRUE(clickThrough.enabled);
    EXPECT_TRUE(clickThrough.checked);
    EXPECT_FALSE(windowCommandState(Command::FullScreen, &modes).checked);
    EXPECT_EQ(windowCommandState(Command::FullScreen, &modes).toolTip,
              QStringLiteral("Full screen (F11)"));

    // At full opacity only "More transparent" can act; at the floor only "Less transparent".
    EXPECT_FALSE(windowCommandState(Command::LessTransparent, &modes).enabled);
    EXPECT_TRUE(windowCommandState(Command::MoreTransparent, &modes).enabled);
    modes.percent = OPACITY_MIN;
    EXPECT_FALSE(windowCommandState(Command::MoreTransparent, &modes).enabled);
    EXPECT_TRUE(windowCommandState(Command::LessTransparent, &modes).enabled);
    // Without any window modes the command is disabled, and the null pointer must be accepted.
    EXPECT_FALSE(windowCommandState(Command::FullScreen, nullptr).enabled);
}

TEST_F(WindowModesTest, TheBoardsOwnKeysKeepTheirMeaning)
{
    // Escape still clears the selection and never leaves full screen.
    modes.on.insert(WindowMode::FullScreen);
    const QKeyCombination escape(Qt::Key_Escape);
    EXPECT_EQ(commandForKey({escape, escape}), Command::Deselect);
    runCommand(Command::Deselect, workspace);
    EXPECT_TRUE(modes.isOn(WindowMode::FullScreen));
    // The keys swallowed to do nothing stay swallowed.
    for (const Qt::Key key : {Qt::Key_F3, Qt::Key_F5, Qt::Key_F7}) {
        const QKeyCombination combination(key);
        EXPECT_EQ(commandForKey({combination, combination}), Command::Reserved);
    }
}

} // namespace
