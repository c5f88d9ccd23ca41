/*
 * Checks the toolbar's window button and its menu against fake window modes. The modes reach the
 * toolbar through the bridge; a toolbar whose bridge has none gets no button. The menu copies the
 * state of the modes when showState() is called, and its actions change the modes in turn.
 */
#include "support/fake_bridge.h"
#include "support/fake_window_modes.h"
#include "ui/shell/toolbar.h"
#include "ui/shell/window_menu.h"
#include "workspace/workspace.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct WindowMenuTest : testing::Test
{
    WindowMenuTest() { toolbar.show(); }

    QStringList entryTexts() const
    {
        QStringList texts;
        for (const QAction* action : toolbar.windowMenu()->actions())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
        return texts;
    }

    // Members are initialised in the order they are declared, so modesGiven has to stay between
    // bridge and toolbar. An assignment in the constructor body would come after the toolbar was
    // made.
    FakeWindowModes modes;
    FakeBridge bridge;
    // The toolbar asks for the modes when it is made.
    bool modesGiven = (bridge.modes = &modes, true);
    Workspace workspace{bridge};
    Toolbar toolbar{workspace};
};

TEST_F(WindowMenuTest, TheButtonSitsBeforeThemeAndAboutWhichKeepTheirPlaces)
{
    // A second toolbar without modes serves as the measure for where the other buttons belong.
    FakeBridge plainBridge;
    Workspace plainWorkspace{plainBridge};
    Toolbar plain{plainWorkspace};
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    EXPECT_EQ(plain.windowButton(), nullptr);

    ToolButton* button = toolbar.windowButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"Window"_s);
    EXPECT_EQ(button->accessibleName(), u"Window"_s);
    EXPECT_LT(button->geometry().right(), toolbar.themeButton()->x());
    // Measured from the right edge, so the comparison holds even if the two toolbars differ in
    // width.
    EXPECT_EQ(toolbar.width() - toolbar.themeButton()->x(),
              plain.width() - plain.themeButton()->x());
}

TEST_F(WindowMenuTest, EntriesShowTheirKeysStateAndReasons)
{
    EXPECT_EQ(entryTexts(), (QStringList{u"Always on top"_s, u"Full screen\tF11"_s, u"-"_s,
                                         u"More transparent\tF9"_s, u"Less transparent\tF10"_s,
                                         u"-"_s, u"Click-through"_s}));
    WindowMenu& menu = *toolbar.windowMenu();
    EXPECT_TRUE(menu.toolTipsVisible());

    modes.on.insert(WindowMode::FullScreen);
    modes.reasons.insert(Command::AlwaysOnTop, u"not here"_s);
    modes.percent = 50;
    // The fake's fields were changed directly, so the entries show the new state only after this
    // call.
    menu.showState();
    EXPECT_FALSE(menu.action(Command::AlwaysOnTop)->isEnabled());
    EXPECT_EQ(menu.action(Command::AlwaysOnTop)->toolTip(), u"not here"_s);
    EXPECT_TRUE(menu.action(Command::FullScreen)->isChecked());
    EXPECT_FALSE(menu.action(Command::ClickThrough)->isChecked());
    EXPECT_TRUE(menu.action(Command::LessTransparent)->isEnabled());
    EXPECT_EQ(menu.action(Command::MoreTransparent)->toolTip(),
              u"More transparent (F9) \u00b7 Window opacity 50%"_s);

    menu.action(Command::MoreTransparent)->trigger();
    // One step takes 10 points off the opacity, from 50 to 40.
    EXPECT_EQ(modes.percent, 40);
    // Triggering toggles: full screen was switched on above and goes off, while click-through was
    // off and comes on.
    menu.action(Command::FullScreen)->trigger();
    EXPECT_FALSE(modes.isOn(WindowMode::FullScreen));
    menu.action(Command::ClickThrough)->trigger();
    EXPECT_TRUE(modes.isOn(WindowMode::ClickThrough));
}

} // namespace
