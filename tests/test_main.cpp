// Test entry point: the application object that the code under test needs (core, gui, widgets or
// the program's own, chosen per test program) for the duration of the run, and, in programs that
// reach the workspace, the global thread pool sized by OLVARENT_WORKERS. Runs without a display,
// so test discovery at build time works too.
#include <QtGlobal>

#if defined(OLVARENT_TEST_APP_GUARDED)
#include "host/guarded_application.h"
using TestApplication = GuardedApplication;
#elif defined(OLVARENT_TEST_APP_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(OLVARENT_TEST_APP_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#if defined(OLVARENT_TEST_WORKERS)
#include "workspace/worker_count.h"
#endif

#include <gtest/gtest.h>

#ifdef OLVARENT_TEST_DEAF_TO_LEASE_BREAKS
#include <csignal>
#endif

int main(int argc, char** argv)
{
#ifdef OLVARENT_TEST_DEAF_TO_LEASE_BREAKS
    // Before any thread exists, so that every thread inherits the mask: the program never hears of
    // a lease break, as if it were stopped until the lease ran out.
    sigset_t realTime;
    sigemptyset(&realTime);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&realTime, signal);
    pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
#endif
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop session's bus stays out of reach: its settings portal would decide the colour
    // scheme that tests of the theme expect from the palette. Tests that need a bus start one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarent-tests-have-no-bus");
    testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#if defined(OLVARENT_TEST_WORKERS)
    // The global pool sized as the program and the tool size it, so that OLVARENT_WORKERS sets
    // the background work of the code under test too.
    applyWorkerCount();
#endif
    return RUN_ALL_TESTS();
}
