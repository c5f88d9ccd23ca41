/*
 * Opens a path once and then judges and reads it through the handle, so the file checked is the
 * file read even if the path is replaced meanwhile. The size taken by refresh() bounds every
 * readAt(). The free functions at the end either read a whole file this way or only look at a
 * path's metadata without opening it.
 */
#include "recovery/plain_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::optional<PlainFile> PlainFile::open(const QString& path, Links links)
{
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refused ? O_NOFOLLOW : 0);
    const int handle = ::open(QFile::encodeName(path).constData(), flags);
    if (handle < 0)
        return std::nullopt;
    // From here the object owns the handle, so the empty return below closes it too.
    PlainFile file(handle);
    file.refresh();
    if (file.m_identity.isEmpty())
        return std::nullopt;
    return file;
}

void PlainFile::refresh()
{
    struct stat info
    {};
    if (::fstat(m_handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_identity.clear();
        m_size = 0;
        return;
    }
    m_size = qint64(info.st_size);
    // A save that renames a new file over the old one changes the inode, an edit in place the
    // times.
    m_identity = QByteArray::number(quint64(info.st_dev)) + ':' +
                 QByteArray::number(quint64(info.st_ino)) + ':' + QByteArray::number(m_size) + ':' +
                 QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
                 QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' +
                 QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.' +
                 QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

// Leaves -1 behind, so the moved-from object's destructor does not close the handle.
PlainFile::PlainFile(PlainFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_size(other.m_size),
      m_identity(std::move(other.m_identity))
{}

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept
{
    // Without this check, a self-move would close the handle it is about to keep.
    if (this != &other) {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = std::exchange(other.m_handle, -1);
        m_size = other.m_size;
        m_identity = std::move(other.m_identity);
    }
    return *this;
}

PlainFile::~PlainFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool PlainFile::readAt(qint64 offset, char* out, qint64 length) const
{
    // Subtracting avoids the overflow that offset + length could cause. With size 100 and offset
    // 90, a length of 20 exceeds the 10 left and is refused.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return false;
    while (length > 0) {
        // One call may return fewer bytes than asked, hence the loop. Zero means the file has
        // shrunk since its size was taken, and the read fails.
        const ssize_t got = ::pread(m_handle, out, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += got;
        length -= got;
    }
    return true;
}

std::optional<QByteArray> readPlainFile(const QString& path, qint64 limit)
{
    const std::optional<PlainFile> file = PlainFile::open(path, PlainFile::Links::Refused);
    // The limit is checked before the buffer is allocated.
    if (!file || file->size() > limit)
        return std::nullopt;
    QByteArray bytes(file->size(), Qt::Uninitialized);
    if (!file->readAt(0, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

std::optional<qint64> plainFileSize(const QString& path)
{
    struct stat info
    {};
    // lstat describes a link itself, not its target, so a link fails the regular-file test.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

bool absentOrPlain(const QString& path, qint64 limit)
{
    struct stat info
    {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && qint64(info.st_size) <= limit;
}
