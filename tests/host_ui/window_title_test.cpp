/*
 * Checks the window title text, first as a plain function of a project and then as it follows a
 * workspace. The second test reads the titles that reach the fake bridge after each change to the
 * active project.
 */
#include "host_ui/ui_test_support.h"
#include "support/fake_bridge.h"
#include "ui/shell/window_title.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(WindowTitle, NamesTheActiveProjectAndMarksUnsavedChanges)
{
    Doc clean(u"Project 1"_s);
    Doc modified(u"Holiday ideas"_s);
    modified.setDirty(true);

    EXPECT_EQ(windowTitleFor(nullptr), u"Olvarent"_s);
    EXPECT_EQ(windowTitleFor(&clean), u"Project 1 - Olvarent"_s);
    EXPECT_EQ(windowTitleFor(&modified), u"\u25CF Holiday ideas - Olvarent"_s);
}

TEST(WindowTitle, FollowsTheActiveProjectOnly)
{
    FakeBridge bridge;
    Workspace workspace(bridge);
    Doc* first = workspace.newDoc();
    const WindowTitle title(workspace, bridge);
    // The last title set. For an empty list the index is -1, and value then gives an empty string
    // instead of failing.
    const auto shown = [&] { return bridge.titles.value(bridge.titles.size() - 1); };
    EXPECT_EQ(shown(), u"Project 1 - Olvarent"_s);

    first->setDirty(true);
    EXPECT_EQ(shown(), u"\u25CF Project 1 - Olvarent"_s);
    first->setTitle(u"Plan"_s);
    EXPECT_EQ(shown(), u"\u25CF Plan - Olvarent"_s);

    workspace.newDoc();
    EXPECT_EQ(shown(), u"Project 2 - Olvarent"_s);
    // The project in the background no longer drives the title.
    const qsizetype titlesSoFar = bridge.titles.size();
    first->setTitle(u"Background"_s);
    first->setDirty(false);
    // Counts the titles, because comparing the last one would miss a repeated "Project 2 -
    // Olvarent".
    EXPECT_EQ(bridge.titles.size(), titlesSoFar);

    workspace.activate(first);
    EXPECT_EQ(shown(), u"Background - Olvarent"_s);
    first->setDirty(true);
    EXPECT_EQ(shown(), u"\u25CF Background - Olvarent"_s);
}

} // namespace
