/*
 * Writes a file stamp as one line of text, reads it back and compares two stamps. The reader
 * splits at the colons and puts each field through one strict number parser, so a single bad field
 * rejects the whole text.
 */
#include "model/file_stamp.h"

#include <QList>

#include <charconv>

namespace {

template <typename Number> std::optional<Number> decimal(QByteArrayView text)
{
    Number value{};
    const char* const end = text.data() + text.size();
    // from_chars takes a leading "-" for signed types; a stamp never writes a "+" or spaces.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Parsing that stops early, as at the x of "12x", is a failure, and a number too large for the
    // type comes back as an error rather than wrapped.
    if (text.isEmpty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

QByteArray FileStamp::toText() const
{
    return QByteArray::number(quint64(device)) + ':' + QByteArray::number(quint64(inode)) + ':' +
           QByteArray::number(qint64(size)) + ':' + QByteArray::number(qint64(modifiedNs));
}

std::optional<FileStamp> FileStamp::fromText(QByteArrayView text)
{
    const QList<QByteArray> fields = text.toByteArray().split(':');
    if (fields.size() != 4)
        return std::nullopt;
    const auto device = decimal<std::uint64_t>(fields[0]);
    const auto inode = decimal<std::uint64_t>(fields[1]);
    const auto size = decimal<std::int64_t>(fields[2]);
    const auto modified = decimal<std::int64_t>(fields[3]);
    // Only the size must not be negative; a time before 1970 is below zero and passes.
    if (!device || !inode || !size || !modified || *size < 0)
        return std::nullopt;
    return FileStamp{*device, *inode, *size, *modified};
}

bool changedSince(const std::optional<FileStamp>& remembered, const std::optional<FileStamp>& now)
{
    return remembered && now && *remembered != *now;
}
