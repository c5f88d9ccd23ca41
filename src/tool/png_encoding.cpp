#include "tool/png_encoding.h"

#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>
#include <zlib.h>

namespace {

// Rows are compressed in bands of at least this many filtered bytes: with the window before it
// primed, a band compresses as well as one long stream, and a picture of 2000 x 1000 makes about
// a hundred bands, so that many cores finish together even while other programs hold some.
constexpr qsizetype BAND_BYTES = 64 * 1024;
// The data of the band before primes each band's compressor, as one stream would have seen it.
constexpr qsizetype WINDOW_BYTES = 32 * 1024;
// IDAT chunks are cut at this length; readers take any number of them.
constexpr qsizetype CHUNK_BYTES = 1 << 20;

enum Filter : uchar { None, Sub, Up, Average, Paeth };

uchar paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return uchar(left);
    return uchar(toUp <= toUpLeft ? up : upLeft);
}

// One row filtered by each of the five filters, the one whose bytes taken as signed are smallest
// in sum written to `out` after its type (libpng's choice for a true-colour image). `up` is the
// row above, or zeros for the first.
void filterRow(const uchar* row, const uchar* up, qsizetype length, int pixelBytes, uchar* out,
               std::array<std::vector<uchar>, 5>& trial)
{
    for (std::vector<uchar>& candidate : trial)
        candidate.resize(size_t(length));
    for (qsizetype i = 0; i < length; ++i) {
        const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int upLeft = i >= pixelBytes ? up[i - pixelBytes] : 0;
        trial[None][size_t(i)] = row[i];
        trial[Sub][size_t(i)] = uchar(row[i] - left);
        trial[Up][size_t(i)] = uchar(row[i] - up[i]);
        trial[Average][size_t(i)] = uchar(row[i] - ((left + up[i]) >> 1));
        trial[Paeth][size_t(i)] = uchar(row[i] - paeth(left, up[i], upLeft));
    }
    int best = None;
    qint64 bestCost = -1;
    for (int filter = None; filter <= Paeth; ++filter) {
        qint64 cost = 0;
        for (const uchar byte : trial[size_t(filter)])
            cost += byte < 128 ? byte : 256 - byte;
        if (bestCost < 0 || cost < bestCost) {
            best = filter;
            bestCost = cost;
        }
    }
    out[0] = uchar(best);
    std::copy(trial[size_t(best)].begin(), trial[size_t(best)].end(), out + 1);
}

struct Band
{
    qsizetype start = 0; // in the filtered data
    qsizetype length = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 0;
    bool failed = false;
};

// One band as raw deflate blocks: a sync flush at its end lets the next band's blocks follow, and
// the last band ends the stream.
void deflateBand(const QByteArray& filtered, Band& band)
{
    // Room for the worst case (zlib's bound holds for raw blocks too) and the flush's empty block,
    // made before the compressor, which then has nothing to leak.
    band.deflated.resize(qsizetype(compressBound(uLong(band.length))) + 16);
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) !=
        Z_OK) {
        band.failed = true;
        return;
    }
    const auto* data = reinterpret_cast<const Bytef*>(filtered.constData());
    const qsizetype window = std::min(band.start, WINDOW_BYTES);
    if (window > 0)
        deflateSetDictionary(&stream, data + band.start - window, uInt(window));
    stream.next_in = const_cast<Bytef*>(data + band.start);
    stream.avail_in = uInt(band.length);
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    const int status = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    // Output that filled the room may not be all there is: such a band is not taken.
    band.failed = (band.last ? status != Z_STREAM_END : status != Z_OK) || stream.avail_in != 0 ||
                  stream.avail_out == 0;
    band.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    band.adler = adler32(adler32(0, nullptr, 0), data + band.start, uInt(band.length));
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char type[4], const char* data, qsizetype length)
{
    appendBigEndian(out, quint32(length));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, length);
    appendBigEndian(out, quint32(crc32(crc32(0, nullptr, 0),
                                       reinterpret_cast<const Bytef*>(out.constData() + start),
                                       uInt(length + 4))));
}

QByteArray encodeRows(const QImage& rows, int colourType, int pixelBytes, const QImage& picture)
{
    const qsizetype rowBytes = qsizetype(rows.width()) * pixelBytes;
    const qsizetype height = rows.height();
    QByteArray filtered(height * (rowBytes + 1), Qt::Uninitialized);
    const std::vector<uchar> zeros(size_t(rowBytes), 0);
    const qsizetype bandRows = std::max<qsizetype>(1, BAND_BYTES / (rowBytes + 1));
    std::vector<Band> bands;
    for (qsizetype row = 0; row < height; row += bandRows) {
        Band band;
        band.start = row * (rowBytes + 1);
        band.length = std::min(bandRows, height - row) * (rowBytes + 1);
        band.last = row + bandRows >= height;
        bands.push_back(band);
    }
    // The workers must not make the buffer detach; a band that finds no memory fails alone.
    auto* out = reinterpret_cast<uchar*>(filtered.data());
    QtConcurrent::blockingMap(bands, [&](Band& band) {
        try {
            std::array<std::vector<uchar>, 5> trial;
            for (qsizetype y = band.start / (rowBytes + 1);
                 y < (band.start + band.length) / (rowBytes + 1); ++y)
                filterRow(rows.constScanLine(int(y)),
                          y > 0 ? rows.constScanLine(int(y - 1)) : zeros.data(), rowBytes,
                          pixelBytes, out + y * (rowBytes + 1), trial);
        } catch (const std::bad_alloc&) {
            band.failed = true;
        }
    });
    QtConcurrent::blockingMap(bands, [&filtered](Band& band) {
        try {
            if (!band.failed)
                deflateBand(filtered, band);
        } catch (const std::bad_alloc&) {
            band.failed = true;
        }
    });

    QByteArray stream("\x78\x9c", 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        if (band.failed)
            return {};
        stream.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    appendBigEndian(stream, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(rows.width()));
    appendBigEndian(header, quint32(height));
    header.append(char(8)).append(char(colourType)).append(3, char(0));
    appendChunk(png, "IHDR", header.constData(), header.size());
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(picture.dotsPerMeterX()));
        appendBigEndian(density, quint32(picture.dotsPerMeterY()));
        density.append(char(1));
        appendChunk(png, "pHYs", density.constData(), density.size());
    }
    for (qsizetype at = 0; at < stream.size(); at += CHUNK_BYTES)
        appendChunk(png, "IDAT", stream.constData() + at,
                    std::min(CHUNK_BYTES, stream.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace

QByteArray encodePng(const QImage& picture, bool opaque)
{
    try {
        // The same conversions as Qt's writer makes, then bytes in the file's order.
        const QImage rows = opaque ? picture.convertToFormat(QImage::Format_RGB32)
                                         .convertToFormat(QImage::Format_RGB888)
                                   : picture.convertToFormat(QImage::Format_ARGB32)
                                         .convertToFormat(QImage::Format_RGBA8888);
        if (rows.isNull())
            return {};
        return opaque ? encodeRows(rows, 2, 3, picture) : encodeRows(rows, 6, 4, picture);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
