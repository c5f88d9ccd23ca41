#include "recovery/durable_file.h"

#include "model/app_error.h"
#include "recovery/plain_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw AppError(QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason);
}

// QSaveFile flushes Qt's buffer but leaves the system's cache to the system; a copy kept for a
// crash must reach the disk before it replaces the previous one.
bool flushToDisk(int handle)
{
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    return ::fsync(handle) == 0;
#endif
}

} // namespace

qint64 writeDurably(const QString& path, const QList<QByteArray>& parts)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    qint64 written = 0;
    for (const QByteArray& part : parts) {
        // A failed write returns -1 and so differs from the size as well. Throwing before the
        // commit makes QSaveFile drop its temporary file, and the previous file stays as it was.
        if (file.write(part) != part.size())
            fail(path, file.errorString());
        written += part.size();
    }
    // The order matters: the system can only sync bytes that Qt's buffer has already handed over.
    if (!file.flush() || !flushToDisk(file.handle()))
        fail(path, QStringLiteral("the data could not be flushed to disk"));
    if (!file.commit())
        fail(path, file.errorString());
    syncFolder(QFileInfo(path).absolutePath());
    return written;
}

void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int handle =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
#else
    Q_UNUSED(folder);
#endif
}

void renameDurably(const QString& from, const QString& to)
{
    // QDir::rename refuses to replace a file; the system's rename replaces it in one step.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    // The error code overload does not throw filesystem_error for a failed rename, so callers meet
    // the same AppError as elsewhere.
    if (error)
        fail(to, QString::fromStdString(error.message()));
    syncFolder(QFileInfo(to).absolutePath());
}

QByteArray fileIdentity(const QString& path)
{
    const std::optional<PlainFile> file = PlainFile::open(path, PlainFile::Links::Followed);
    return file ? file->identity() : QByteArray();
}
