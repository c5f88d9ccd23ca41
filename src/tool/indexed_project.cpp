/*
 * Opens a project file once and serves parts of it by position from that one open file. The
 * constructor reads a fixed-size prefix, learns from it how long the header is, reads on to that
 * length and parses the result into the index; the image methods then take their byte ranges from
 * that index. File errors and the parser's own messages both leave as AppError.
 */
#include "tool/indexed_project.h"

#include "host/file_commands.h"
#include "model/app_error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 HEADER_PIECE = qint64(16) << 20;

PositionedFile openForReading(const QString& path)
{
    std::variant<PositionedFile, FileError> opened = PositionedFile::open(path);
    if (const auto* error = std::get_if<FileError>(&opened))
        throw AppError(fileErrorText(path, *error));
    return std::get<PositionedFile>(std::move(opened));
}

// The reader's own message about the file's content, after the file's name.
template <typename Read> auto namingTheFile(const QString& path, Read read)
{
    try {
        return read();
    } catch (const AppError& error) {
        throw AppError(path + u": "_s + error.message());
    }
}

} // namespace

QString headerTooLarge(qint64 headerSize)
{
    // The shift gives whole units of 1048576 bytes, rounded down: 1572864 bytes show as 1.
    return u"The project's header is too large to read here (%1 MB)."_s.arg(headerSize >> 20);
}

IndexedProject::IndexedProject(const QString& path) : m_path(path), m_file(openForReading(path))
{
    const qint64 size = m_file.size();
    const QByteArray prefix = read(0, HEADER_SIZE);
    const qint64 headerSize =
        namingTheFile(m_path, [&] { return projectHeaderSize(prefix, size); });
    // Checked before the reserve below, because the size is the file's own claim and would
    // otherwise decide how much memory is asked for.
    if (headerSize > HEADER_READ_LIMIT)
        throw AppError(m_path + u": "_s + headerTooLarge(headerSize));
    // Read in pieces into one buffer, so that the header is held once, not once more while it is
    // joined to the first bytes.
    QByteArray head = prefix;
    head.reserve(qsizetype(headerSize));
    while (head.size() < headerSize) {
        const QByteArray piece =
            read(head.size(), qsizetype(std::min<qint64>(HEADER_PIECE, headerSize - head.size())));
        // An empty piece would leave the size unchanged and the loop would never end; the shorter
        // header goes on to readProjectIndex.
        if (piece.isEmpty())
            break;
        head.append(piece);
    }
    m_index = namingTheFile(m_path, [&] { return readProjectIndex(head, size, QString()); });
}

QByteArray IndexedProject::imageBytes(qsizetype image, QByteArray head)
{
    const ByteRange& place = m_index.places.at(image);
    // A head longer than the image cannot be its start, so it is dropped and the image is read
    // whole. Otherwise reading goes on after it: with 100 of 1000 bytes given and the image at
    // 5000, 900 bytes are read from 5100. The head's content is not compared with the file.
    if (head.size() > place.length)
        head.clear();
    const qint64 from = head.size();
    if (std::optional<FileError> error =
            m_file.readOnto(place.start + from, qsizetype(place.length - from), head))
        throw AppError(fileErrorText(m_path, *error));
    // A read can end early without an error, so the length is checked as well.
    if (head.size() != place.length)
        throw AppError(m_path + u": The project file is damaged."_s);
    return head;
}

QByteArray IndexedProject::imageHead(qsizetype image, qint64 count)
{
    const ByteRange& place = m_index.places.at(image);
    const qint64 wanted = std::min(count, place.length);
    const QByteArray bytes = read(place.start, wanted);
    if (bytes.size() != wanted)
        throw AppError(m_path + u": The project file is damaged."_s);
    return bytes;
}

QByteArray IndexedProject::read(qint64 position, qint64 count)
{
    std::variant<QByteArray, FileError> got = m_file.read(position, qsizetype(count));
    if (const auto* error = std::get_if<FileError>(&got))
        throw AppError(fileErrorText(m_path, *error));
    return std::get<QByteArray>(std::move(got));
}
