// Another program changing a file the program has open, as the tests of mapped project files need
// it. Plain functions; test thread.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// Runs `truncate -s 0` until it succeeds. It opens without waiting, so while the program still
// holds its lease the first try fails; that try is what tells the program to give the lease up.
inline void truncateToNothing(const QString& path)
{
    const QDeadlineTimer deadline(60000);
    while (true) {
        QProcess process;
        process.start(QStringLiteral("truncate"),
                      {QStringLiteral("-s"), QStringLiteral("0"), path});
        ASSERT_TRUE(process.waitForFinished(60000));
        if (process.exitCode() == 0)
            return;
        ASSERT_FALSE(deadline.hasExpired()) << process.readAllStandardError().toStdString();
    }
}
