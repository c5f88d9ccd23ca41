// The system's lease-break time (/proc/sys/fs/lease-break-time) lowered for one test and put back
// when it ends, so that another program's open for writing goes ahead past a holder that does not
// answer. Only root may write it. Tests that lower it, in any test program, take turns through a
// lock file, so that none takes another's lowered time for the one to put back. Test thread.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class ShortLeaseTime final
{
public:
    explicit ShortLeaseTime(int seconds)
    {
        m_turn =
            ::open("/tmp/olvarent-tests-lease-break-time.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_turn < 0 || flock(m_turn, LOCK_EX) != 0) {
            m_whyNot = QStringLiteral("the lease-break time's lock file cannot be taken");
            return;
        }
        QFile setting(path());
        if (!setting.open(QIODevice::ReadOnly)) {
            m_whyNot = QStringLiteral("the lease-break time cannot be read");
            return;
        }
        m_old = setting.readAll().trimmed();
        setting.close();
        if (!write(QByteArray::number(seconds)))
            m_whyNot = QStringLiteral("the lease-break time cannot be set (root only)");
    }
    ~ShortLeaseTime()
    {
        restore();
        if (m_turn >= 0)
            ::close(m_turn);
    }
    ShortLeaseTime(const ShortLeaseTime&) = delete;
    ShortLeaseTime& operator=(const ShortLeaseTime&) = delete;

    bool isSet() const { return m_whyNot.isEmpty(); }
    // Why the time could not be lowered, for a skipped test.
    const QString& whyNot() const { return m_whyNot; }

    // Puts the old time back at once; the other tests on the machine expect it.
    void restore()
    {
        if (isSet() && !m_restored)
            m_restored = write(m_old);
    }

private:
    static QString path() { return QStringLiteral("/proc/sys/fs/lease-break-time"); }
    static bool write(const QByteArray& value)
    {
        QFile setting(path());
        return setting.open(QIODevice::WriteOnly) && setting.write(value + '\n') > 0 &&
               setting.flush();
    }

    int m_turn = -1;
    QByteArray m_old;
    QString m_whyNot;
    bool m_restored = false;
};
