// A second program holds a project file mapped while another program changes the file: stopped
// past the system's lease time, or short of memory with its temporary folder full. Its reads never
// fault, and it knows whether the bytes it holds are still those it mapped.
#include "support/lease_time.h"
#include "support/outside_writer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

QByteArray fileBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + i / 4099) & 0xff);
    return bytes;
}

// As the holder prints it.
QString digestOf(const QByteArray& bytes)
{
    quint64 digest = 14695981039346656037ull;
    for (const char byte : bytes)
        digest = (digest ^ quint8(byte)) * 1099511628211ull;
    return QStringLiteral("%1").arg(digest, 16, 16, QLatin1Char('0'));
}

void runPython(const QString& code, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), code, path});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The holder program, started through `program` and `arguments` and waited for until it has the
// file mapped.
class Holder final
{
public:
    Holder(const QString& program, const QStringList& arguments)
    {
        // A group of its own: a stopped process in a group that the system finds orphaned (other
        // tests' processes come and go around this one) would be sent a hangup.
        m_process.setChildProcessModifier([] { setpgid(0, 0); });
        m_process.start(program, arguments);
        const QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            m_process.waitForReadyRead(1000);
        m_mapped = m_process.canReadLine() && m_process.readLine().trimmed() == "mapped";
    }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    bool mapped() const { return m_mapped; }
    qint64 pid() const { return m_process.processId(); }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // Whether the system shows the holder stopped.
    bool stopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && text.mid(close + 2, 1) == "T";
    }

    // Has the holder read every byte and say what it holds: "intact I lost L digest D", or
    // nothing when it did not end well (a bus error ends it by a signal), with the reason in
    // ending().
    std::optional<QString> report()
    {
        m_process.write("read\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000)) {
            m_ending = QStringLiteral("still running");
            return std::nullopt;
        }
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
            m_ending = m_process.exitStatus() == QProcess::CrashExit
                           ? QStringLiteral("killed by signal %1").arg(m_process.exitCode())
                           : QStringLiteral("exit status %1").arg(m_process.exitCode());
            return std::nullopt;
        }
        return QString::fromLatin1(m_process.readAllStandardOutput().trimmed());
    }
    const QString& ending() const { return m_ending; }

private:
    QProcess m_process;
    bool m_mapped = false;
    QString m_ending;
};

class MappedFileLoss : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_original), m_original.size());
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("board.olvarent"));
    QByteArray m_original = fileBytes(16 << 20);
};

struct StoppedCase
{
    const char* name;
    // What another program does to the file while the holder is stopped.
    void (*change)(const QString& path, qsizetype size);
    bool intact;
    // Whether the holder must read zeros; a file rewritten in place may be read as the other
    // program's bytes until its loss is found.
    bool zeros;
};

void openAndClose(const QString& path, qsizetype)
{
    runPython(QStringLiteral("import sys; open(sys.argv[1], 'r+b').close()"), path);
}

void cutShort(const QString& path, qsizetype)
{
    truncateToNothing(path);
}

void cutAndRewrite(const QString& path, qsizetype size)
{
    truncateToNothing(path);
    runPython(QStringLiteral("import sys; open(sys.argv[1], 'r+b').write(b'\\x5a' * %1)").arg(size),
              path);
}

TEST_F(MappedFileLoss, AHolderStoppedPastTheLeaseTimeKnowsWhetherItsBytesAreStillTheFiles)
{
    const StoppedCase cases[] = {
        {"opened for writing, left as it was", openAndClose, true, false},
        {"cut short", cutShort, false, true},
        {"cut short and rewritten", cutAndRewrite, false, false},
    };
    for (const StoppedCase& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(QFile::remove(m_path));
        SetUp();
        Holder holder(QStringLiteral(OLVARENT_MAPPING_HOLDER), {m_path});
        ASSERT_TRUE(holder.mapped()) << holder.errors().toStdString();
        ShortLeaseTime leaseTime(1);
        if (!leaseTime.isSet())
            GTEST_SKIP() << leaseTime.whyNot().toStdString();
        ASSERT_EQ(kill(pid_t(holder.pid()), SIGSTOP), 0);
        const QDeadlineTimer deadline(30000);
        while (!holder.stopped() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        ASSERT_TRUE(holder.stopped());
        // Goes ahead once the lease has run out, the holder never having heard of the break.
        test.change(m_path, m_original.size());
        leaseTime.restore();
        ASSERT_EQ(kill(pid_t(holder.pid()), SIGCONT), 0);

        const std::optional<QString> report = holder.report();
        ASSERT_TRUE(report) << "the holder did not end well: " << holder.ending().toStdString()
                            << " " << holder.errors().toStdString();
        const QStringList words = report->split(QLatin1Char(' '));
        ASSERT_EQ(words.size(), 6) << report->toStdString();
        EXPECT_EQ(words[1], test.intact ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(words[3], test.intact ? QStringLiteral("0") : QStringLiteral("1"));
        if (test.intact) {
            EXPECT_EQ(words[5], digestOf(m_original));
        } else if (test.zeros) {
            EXPECT_EQ(words[5], digestOf(QByteArray(m_original.size(), '\0')));
        }
    }
}

TEST_F(MappedFileLoss, ACopyThatFindsNoRoomLosesTheBytesWithoutABusError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small temporary folder in a mount namespace needs root";
    const QString full = m_dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkdir(full));
    // A memory copy is refused by the holder's address-space limit, the file copy runs out of room
    // after 1 MiB of the 16.
    Holder holder(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=1m olvarent-full \"$1\" && "
                                  "TMPDIR=\"$1\" exec \"$2\" \"$3\" --limit-memory"),
                   QStringLiteral("sh"), full, QStringLiteral(OLVARENT_MAPPING_HOLDER), m_path});
    if (!holder.mapped())
        GTEST_SKIP() << "no mount namespace with a small tmpfs: " << holder.errors().toStdString();

    truncateToNothing(m_path);
    const std::optional<QString> report = holder.report();
    ASSERT_TRUE(report) << "the holder did not end well: " << holder.ending().toStdString() << " "
                        << holder.errors().toStdString();
    EXPECT_EQ(*report, QStringLiteral("intact 0 lost 1 digest ") +
                           digestOf(QByteArray(m_original.size(), '\0')));
}

} // namespace
