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

// Overwrites the first `size` bytes of the file where they are, without truncating or replacing
// it: other bytes under the same name and inode.
inline void rewriteInPlace(const QString& path, qsizetype size)
{
    QProcess process;
    process.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys; open(sys.argv[1], 'r+b').write(b'\\x5a' * %1)").arg(size),
         path});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}
