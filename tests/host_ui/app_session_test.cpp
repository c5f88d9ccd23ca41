#include "host/app_session.h"
#include "host_ui/ui_test_support.h"
#include "project/project_file.h"
#include "recovery/recovery_test_support.h"
#include "support/fake_bridge.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AppSession, StartsWithProjectOneAndAsksForVersionAndStartupFileWithoutWaiting)
{
    FakeBridge bridge;
    bridge.holdVersion = bridge.holdStartupPath = true;
    AppSession session(bridge);
    const Workspace& workspace = session.workspace();

    ASSERT_EQ(workspace.docs().size(), 1);
    EXPECT_EQ(workspace.active(), workspace.docs().first());
    EXPECT_EQ(workspace.active()->title(), u"Project 1"_s);
    // Neither question has been answered, yet both have been asked, and the title rule found
    // the first project already there.
    EXPECT_EQ(bridge.asked,
              (QStringList{u"appVersion"_s, u"startupPath"_s, u"onCloseRequested"_s}));
    EXPECT_EQ(bridge.titles, QStringList{u"Project 1 - Olvarent"_s});
    EXPECT_TRUE(session.version().isEmpty());

    // The answers may come in either order. Each resumes its waiting operation from the event
    // loop, in the order released, so once the version is in, the start-up path has been handled.
    QSignalSpy versionSpy(&session, &AppSession::versionChanged);
    emit bridge.startupPathReleased();
    emit bridge.versionReleased();
    ASSERT_TRUE(versionSpy.wait());
    EXPECT_EQ(session.version(), u"1.0.0"_s);
    EXPECT_TRUE(bridge.reads.isEmpty());
    EXPECT_EQ(workspace.docs().size(), 1);
    EXPECT_TRUE(bridge.errors.isEmpty());
}

TEST(AppSession, OpensOnlyANonEmptyStartupPath)
{
    for (const QString& path : {QString(), u"/photos/sea side.png"_s}) {
        FakeBridge bridge;
        bridge.holdVersion = bridge.holdStartupPath = true;
        AppSession session(bridge);
        bridge.startupAnswer = path;
        QSignalSpy versionSpy(&session, &AppSession::versionChanged);
        emit bridge.startupPathReleased();
        emit bridge.versionReleased();
        ASSERT_TRUE(versionSpy.wait());

        if (path.isEmpty()) {
            EXPECT_TRUE(bridge.reads.isEmpty());
            EXPECT_TRUE(bridge.errors.isEmpty());
        } else {
            EXPECT_EQ(bridge.reads, QStringList{path});
            // The file cannot be read here: the workspace shows the host's message.
            EXPECT_EQ(bridge.errors,
                      QStringList{path + u": No such file or directory (os error 2)"_s});
        }
        EXPECT_EQ(session.workspace().docs().size(), 1);
    }
}

TEST(AppSession, CloseGuardAsksOnlyWhenAProjectIsModified)
{
    FakeBridge bridge;
    bridge.holdVersion = bridge.holdStartupPath = true;
    AppSession session(bridge);
    ASSERT_TRUE(bridge.closeGuard);
    bridge.asked.clear();

    EXPECT_TRUE(QCoro::waitFor(bridge.closeGuard()));
    EXPECT_TRUE(bridge.asked.isEmpty());

    session.workspace().newDoc()->setDirty(true);
    for (const bool answer : {false, true}) {
        bridge.quitAnswer = answer;
        EXPECT_EQ(QCoro::waitFor(bridge.closeGuard()), answer);
    }
    EXPECT_EQ(bridge.asked, (QStringList{u"confirmQuit"_s, u"confirmQuit"_s}));

    // The start-up questions end before the session does, as the host's answers always arrive.
    emit bridge.versionReleased();
    emit bridge.startupPathReleased();
    QCoreApplication::processEvents();
}

TEST(AppSession, CopiesOfUnsavedProjectsAreOfferedOnceTheStartupFileIsOpen)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/recovery"_s;
    {
        RecoveryStore ended(folder);
        ended.update({copyOf(u"d1"_s, u"Left behind"_s, {imageAsset("a", payload('a', 100))})},
                     {u"d1"_s});
    }
    FakeBridge bridge;
    bridge.holdVersion = bridge.holdStartupPath = true;
    bridge.restoreAnswer = RestoreAnswer::Restore;
    const QString path = u"/boards/Trip.olvarent"_s;
    bridge.disk.insert(path, encodeProject(copyOf(u"x"_s, u"Trip"_s, {}).snapshot));
    bridge.startupAnswer = path;
    AppSession session(bridge, folder);
    const Workspace& workspace = session.workspace();

    // The question waits for the start-up file, which then opens behind it in place of
    // "Project 1"; the restored project comes in beside it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bridge.asked.contains(u"askRestore 1"_s));
    emit bridge.startupPathReleased();
    // QtTest's QTRY_ macros report to QtTest, not to this test: the wait is asserted here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 2; }, 5000));
    EXPECT_EQ(bridge.asked.filter(u"askRestore"_s), QStringList{u"askRestore 1"_s});
    EXPECT_EQ(workspace.docs()[0]->title(), u"Trip"_s);
    EXPECT_FALSE(workspace.docs()[0]->dirty());
    EXPECT_EQ(workspace.docs()[1]->title(), u"Left behind"_s);
    EXPECT_TRUE(workspace.docs()[1]->dirty());
    EXPECT_EQ(workspace.active(), workspace.docs()[1]);
    EXPECT_TRUE(bridge.errors.isEmpty());

    emit bridge.versionReleased();
    QCoreApplication::processEvents();
}

} // namespace
