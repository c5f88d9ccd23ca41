// Test entry point: a QCoreApplication for the duration of the run, so that code under test can use
// signals, timers and thread pools. Needs no display, so test discovery works at build time.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
