#include "workspace/png_chunks.h"

#include <QByteArrayView>
#include <QList>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr QByteArrayView SIGNATURE("\x89PNG\r\n\x1a\n", 8);
// A chunk is its length and type (the header), its data, then a CRC.
constexpr qsizetype HEADER = 8;
constexpr qsizetype CRC = 4;

// libpng reads a whole chunk into a buffer of the length the chunk states before it reads a byte
// of it, and keeps the text of every text chunk, inflated, until the reader is gone. The board
// never shows an image's text, so a text chunk only costs memory, and a length beyond the bytes
// that remain is a lie about memory that nothing in the file fills.
bool isText(QByteArrayView type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

struct Span
{
    qsizetype from;
    qsizetype to;
};

} // namespace

QByteArray boundedPng(const QByteArray& bytes)
{
    if (!QByteArrayView(bytes).startsWith(SIGNATURE))
        return bytes;

    QList<Span> kept;
    const auto keep = [&kept](qsizetype from, qsizetype to) {
        if (!kept.isEmpty() && kept.back().to == from)
            kept.back().to = to;
        else
            kept.append({from, to});
    };
    keep(0, SIGNATURE.size());
    bool dropped = false;
    bool cut = false;
    qsizetype at = SIGNATURE.size();
    // Fewer bytes than a header at the end state no length; libpng fails on them as it should. What
    // follows the end chunk is never read.
    while (bytes.size() - at >= HEADER) {
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        if (length > quint64(bytes.size() - at - HEADER)) {
            cut = true;
            break;
        }
        // A missing CRC after the last chunk's data is left to the reader, which forgives it.
        const qsizetype next = std::min(at + HEADER + qsizetype(length) + CRC, bytes.size());
        if (isText(type))
            dropped = true;
        else
            keep(at, next);
        at = next;
        if (type == "IEND")
            break;
    }
    if (!dropped && !cut)
        return bytes;
    if (!cut)
        keep(at, bytes.size());

    QByteArray out;
    out.reserve(bytes.size());
    for (const Span& span : kept)
        out.append(bytes.constData() + span.from, span.to - span.from);
    return out;
}

bool hasTransparencyChunk(const QByteArray& bytes)
{
    if (!QByteArrayView(bytes).startsWith(SIGNATURE))
        return false;
    qsizetype at = SIGNATURE.size();
    while (bytes.size() - at >= HEADER) {
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        if (type == "tRNS")
            return true;
        // The chunk must come before the pixels.
        if (type == "IDAT" || type == "IEND" || length > quint64(bytes.size() - at - HEADER))
            return false;
        at += HEADER + qsizetype(length) + CRC;
    }
    return false;
}
