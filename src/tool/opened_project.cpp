/*
 * Opens a project file, reads its header in two steps and then serves single images from the file
 * it keeps open. Header and images are both read through readExactly, so a short read ends in an
 * error rather than in missing bytes.
 */
#include "tool/opened_project.h"

#include <QFileInfo>

namespace {

ReadableFile openFile(const QString& path)
{
    std::variant<ReadableFile, FileError> opened = ReadableFile::open(path);
    if (const auto* error = std::get_if<FileError>(&opened))
        throw AppError(path + QStringLiteral(": ") + error->description());
    return std::move(std::get<ReadableFile>(opened));
}

// `length` bytes from `start`; a file that has become shorter is damaged.
QByteArray readExactly(const QString& path, const ReadableFile& file, qint64 start, qint64 length)
{
    std::variant<QByteArray, FileError> read = file.read(start, length);
    if (const auto* error = std::get_if<FileError>(&read))
        throw AppError(path + QStringLiteral(": ") + error->description());
    QByteArray bytes = std::get<QByteArray>(std::move(read));
    if (bytes.size() < length)
        throw AppError(path + QStringLiteral(": The project file is damaged."));
    return bytes;
}

} // namespace

OpenedProject::OpenedProject(const QString& path) : m_path(path), m_file(openFile(path))
{
    const qint64 size = m_file.size();
    // Capped at the file's size, so a file shorter than the prefix reaches projectHeaderSize,
    // which is told the size, instead of failing here as a short read.
    const QByteArray prefix = readExactly(path, m_file, 0, std::min(size, qint64(HEADER_SIZE)));
    const qint64 headerSize = inFile(path, [&] { return projectHeaderSize(prefix, size); });
    // Read again from byte 0, so the prefix is part of it.
    const QByteArray head = readExactly(path, m_file, 0, headerSize);
    // Drops only the last extension: "a.b.c" gives "a.b".
    const QString name = QFileInfo(path).completeBaseName();
    m_index = inFile(path, [&] { return readProjectIndex(head, size, name); });
}

QByteArray OpenedProject::imageBytes(qsizetype image) const
{
    const ByteRange& range = m_index.places.at(image);
    return readExactly(m_path, m_file, range.start, range.length);
}
