#include "project/project_file.h"
#include "recovery/open_projects.h"
#include "recovery/recovery_store.h"
#include "support/fake_bridge.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

TEST(OpenProjectsList, ReadsBackWhatItWritesAndNothingFromDamage)
{
    const QList<OpenFile> files = {{u"/p/plan.olvarent"_s, FileStamp{1, 2, 3, 4}},
                                   {u"/p/ünïcode\nand a line.olvarent"_s, std::nullopt}};
    EXPECT_EQ(decodeOpenFiles(encodeOpenFiles(files)), files);
    for (const QByteArray& damaged :
         {QByteArray(), QByteArray("{\"files\":"), QByteArray("[1,2]"), QByteArray("\xff\xfe"),
          QByteArray(R"({"files":{"path":"/p"}})")})
        EXPECT_TRUE(decodeOpenFiles(damaged).isEmpty()) << damaged.toStdString();
    EXPECT_EQ(decodeOpenFiles(R"({"files":[{"path":5},{"path":"/p/a","stamp":"x"}]})"),
              (QList<OpenFile>{{u"/p/a"_s, std::nullopt}}));
}

TEST(OpenProjectsList, SameFileByPathOrByDeviceAndFileNumber)
{
    const OpenFile plan{u"/p/plan.olvarent"_s, FileStamp{1, 2, 3, 4}};
    EXPECT_TRUE(sameFile(plan, {u"/p/plan.olvarent"_s, std::nullopt}));
    EXPECT_TRUE(sameFile(plan, {u"/q/link.olvarent"_s, FileStamp{1, 2, 99, 99}}));
    EXPECT_FALSE(sameFile(plan, {u"/q/link.olvarent"_s, FileStamp{1, 7, 3, 4}}));
    EXPECT_FALSE(sameFile(plan, {u"/q/link.olvarent"_s, FileStamp{7, 2, 3, 4}}));
    EXPECT_FALSE(sameFile(plan, {u"/p/PLAN.olvarent"_s, std::nullopt}));
}

class OpenProjectsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString sessions() const { return m_dir.path() + u"/sessions"_s; }

    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

// Only a run whose program still runs counts; this run's own list never does.
TEST_F(OpenProjectsTest, OnlyLiveOtherRunsCount)
{
    auto other = std::make_unique<RecoveryStore>(m_dir.path());
    RecoveryStore own(m_dir.path());
    ASSERT_TRUE(other->ready() && own.ready());
    const OpenFile plan{u"/p/plan.olvarent"_s, std::nullopt};
    put(other->runFolder() + u"/open-projects"_s, encodeOpenFiles({plan}));
    put(own.runFolder() + u"/open-projects"_s, encodeOpenFiles({{u"/p/mine.olvarent"_s, {}}}));
    EXPECT_TRUE(openInAnotherRun(sessions(), own.runFolder(), plan));
    EXPECT_FALSE(openInAnotherRun(sessions(), own.runFolder(), {u"/p/mine.olvarent"_s, {}}));
    EXPECT_FALSE(openInAnotherRun(sessions(), own.runFolder(), {u"/p/other.olvarent"_s, {}}));

    // A run whose process has ended, its lock and list left behind by a crash.
    QProcess ended;
    ended.start(u"true"_s, {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    // Taken while it runs: a process that has finished has no number any more.
    const qint64 gone = ended.processId();
    ASSERT_GT(gone, 0);
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString crashed = sessions() + u"/crashed"_s;
    ASSERT_TRUE(QDir().mkpath(crashed));
    put(crashed + u".lock"_s,
        QByteArray::number(gone) + "\nolvarent\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    put(crashed + u"/open-projects"_s, encodeOpenFiles({{u"/p/crashed.olvarent"_s, {}}}));
    // Unless the system has given its number to a new process meanwhile.
    if (::kill(pid_t(gone), 0) != 0) {
        EXPECT_FALSE(openInAnotherRun(sessions(), own.runFolder(), {u"/p/crashed.olvarent"_s, {}}));
        // A later run claims the crashed run's copy and holds its lock while it asks: the lock is
        // live, but nothing the crashed program had open is open now.
        put(crashed + u"/copy.record"_s, "left by the crash");
        RecoveryStore later(m_dir.path());
        ASSERT_EQ(later.claimLeftovers().size(), 1);
        EXPECT_FALSE(openInAnotherRun(sessions(), own.runFolder(), {u"/p/crashed.olvarent"_s, {}}))
            << "a claimed run's list is its ended program's";
        later.releaseClaims();
    }

    other->end();
    EXPECT_FALSE(openInAnotherRun(sessions(), own.runFolder(), plan)) << "the other run ended";
}

// Two programs' workspaces: the second to open a file is told, the first is not, and a project
// closed leaves its run's list.
TEST_F(OpenProjectsTest, OpeningAFileAnotherRunHasOpenSaysSo)
{
    RecoveryStore firstRun(m_dir.path());
    RecoveryStore secondRun(m_dir.path());
    const QString path = u"/p/plan.olvarent"_s;
    const OpenFile plan{path, std::nullopt};
    Doc stored(u"Stored"_s);
    FakeBridge firstHost;
    FakeBridge secondHost;
    for (FakeBridge* host : {&firstHost, &secondHost})
        host->changeOnDisk(path, encodeProject(stored));
    Workspace first(firstHost);
    Workspace second(secondHost);
    first.newDoc();
    second.newDoc();
    OpenProjects firstList(first, firstRun.runFolder());
    OpenProjects secondList(second, secondRun.runFolder());
    const QString told = u"\"plan\" is also open in another Olvarent window."_s;

    QCoro::waitFor(first.openPaths({path}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return openInAnotherRun(sessions(), secondRun.runFolder(), plan); }, 10000));
    EXPECT_EQ(first.notice(), u"Opened plan"_s) << "no other run had it open";

    QCoro::waitFor(second.openPaths({path}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.notice() == told; }, 10000))
        << second.notice().toStdString();

    Doc* opened = first.active();
    QCoro::waitFor(first.close(opened));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !openInAnotherRun(sessions(), secondRun.runFolder(), plan); }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
