#include "workspace/decode_need.h"

#include "workspace/image_levels.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// The most zlib's deflate expands: about 1032 bytes out of each byte in.
constexpr qint64 DEFLATE_RATIO = 1032;
// Every 8 x 8 block of a JPEG's first component takes at least one bit of entropy-coded data in
// each of its scans that carry DC coefficients, which every image has.
constexpr qint64 JPEG_PIXELS_PER_BYTE = 8 * 64;
// An LZW code of at least 3 bits yields at most 4096 pixels.
constexpr qint64 GIF_PIXELS_PER_BYTE = 4096 * 8 / 3;
// A run-length BMP moves the pen by up to 255 x 255 pixels with a 4-byte escape.
constexpr qint64 RLE_BMP_PIXELS_PER_BYTE = 255 * 255 / 4 + 1;
// An AV1 frame's planes at up to 16 bits a sample with alpha, twice over (the decoder keeps a
// picture beside the one it hands out), and the RGB image, where the file's 'av1C' does not tell.
constexpr qint64 AVIF_BYTES_PER_PIXEL = 20;
// Parsing an SVG document builds a tree of a few times its text.
constexpr qint64 SVG_TREE_RATIO = 16;

qint64 area(QSize size)
{
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

std::optional<quint32> bigEndian32(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

std::optional<quint32> littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    if (at < 0 || at + width > bytes.size())
        return std::nullopt;
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint32(quint8(bytes[at + i])) << (8 * i);
    return value;
}

qint64 imageBytes(QSize size, QImage::Format pixels)
{
    if (pixels == QImage::Format_Invalid)
        return area(size) * 8;
    const qint64 bits = QImage::toPixelFormat(pixels).bitsPerPixel();
    const qint64 line = (qint64(std::max(size.width(), 0)) * bits + 31) / 32 * 4;
    return line * std::max(size.height(), 0);
}

// The frame and the scans of a JPEG: whether the decoder keeps every coefficient of the image
// (a progressive file, or one whose first scan leaves components out) and how many bytes those
// take.
struct JpegLayout
{
    bool wholeCoefficients = false;
    qint64 coefficientBytes = 0;
};

JpegLayout jpegLayout(const QByteArray& bytes)
{
    JpegLayout layout;
    int components = 0;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes[at]) != 0xFF) {
            ++at;
            continue;
        }
        const int marker = quint8(bytes[at + 1]);
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const qsizetype length = qsizetype(quint8(bytes[at + 2])) << 8 | quint8(bytes[at + 3]);
        const qsizetype body = at + 4;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && body + 6 <= bytes.size()) {
            const qint64 height = qint64(quint8(bytes[body + 1])) << 8 | quint8(bytes[body + 2]);
            const qint64 width = qint64(quint8(bytes[body + 3])) << 8 | quint8(bytes[body + 4]);
            components = quint8(bytes[body + 5]);
            int maxH = 1;
            int maxV = 1;
            for (int c = 0; c < components && body + 8 + 3 * c <= bytes.size(); ++c) {
                const int sampling = quint8(bytes[body + 7 + 3 * c]);
                maxH = std::max(maxH, sampling >> 4);
                maxV = std::max(maxV, sampling & 15);
            }
            qint64 coefficients = 0;
            for (int c = 0; c < components && body + 8 + 3 * c <= bytes.size(); ++c) {
                const int sampling = quint8(bytes[body + 7 + 3 * c]);
                const qint64 h = std::max(1, sampling >> 4);
                const qint64 v = std::max(1, sampling & 15);
                const qint64 blocksAcross = ((width * h + maxH - 1) / maxH + 7) / 8 + maxH;
                const qint64 blocksDown = ((height * v + maxV - 1) / maxV + 7) / 8 + maxV;
                coefficients += blocksAcross * blocksDown * 64 * 2;
            }
            layout.coefficientBytes = coefficients;
            // Progressive (Huffman or arithmetic) frames keep every coefficient.
            layout.wholeCoefficients =
                marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        }
        if (marker == 0xDA) {
            if (body < bytes.size() && quint8(bytes[body]) < components)
                layout.wholeCoefficients = true;
            break;
        }
        if (marker == 0xD9)
            break;
        at += 2 + length;
    }
    return layout;
}

DecodeNeed jpegNeed(const QByteArray& bytes, QSize stored, QSize target)
{
    DecodeNeed need;
    need.fillable = area(stored) <= JPEG_PIXELS_PER_BYTE * bytes.size();
    // The DCT scales by 1/2, 1/4 or 1/8 to no less than the target.
    QSize scaled = stored;
    for (int step = 0; step < 3; ++step) {
        const QSize half((scaled.width() + 1) / 2, (scaled.height() + 1) / 2);
        if (half.width() < target.width() || half.height() < target.height())
            break;
        scaled = half;
    }
    const JpegLayout layout = jpegLayout(bytes);
    need.bytes = area(scaled) * 4 + qint64(std::max(stored.width(), 0)) * 4 * 16 * 3;
    if (layout.wholeCoefficients)
        need.bytes += layout.coefficientBytes;
    return need;
}

DecodeNeed pngNeed(const QByteArray& bytes, QSize stored, QSize target, bool decoderScales,
                   QImage::Format pixels)
{
    DecodeNeed need;
    // IHDR: width, height, bit depth, colour type, ..., interlace.
    const std::optional<quint32> width = bigEndian32(bytes, 16);
    const std::optional<quint32> height = bigEndian32(bytes, 20);
    if (width && height && bytes.size() >= 29) {
        const int depth = quint8(bytes[24]);
        const int colour = quint8(bytes[25]);
        const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
        const qint64 rowBytes = 1 + (qint64(*width) * depth * channels + 7) / 8;
        // Interlacing adds a filter byte to each row of each of its seven passes.
        const qint64 raw = qint64(*height) * (rowBytes + (bytes[28] ? 7 : 0));
        need.fillable = raw <= DEFLATE_RATIO * bytes.size() + 4096;
    }
    need.bytes = imageBytes(stored, pixels) + qint64(std::max(stored.width(), 0)) * 8 * 2;
    // A reduced image of 32-bit pixels is scaled by Qt's reader from the whole image; one of other
    // pixels is reduced a band of rows at a time into a copy of a sixteenth of its size
    // (halvedInBands).
    if (decoderScales && target != stored) {
        const qint64 band = qint64(std::max(stored.width(), 0)) * (qint64(1) << BAND_STEPS) * 4;
        need.bytes += band * 2 + area(stored) * 4 * 2 / (qint64(1) << (2 * BAND_STEPS));
    }
    return need;
}

DecodeNeed bmpNeed(const QByteArray& bytes, QSize stored)
{
    DecodeNeed need;
    need.bytes = area(stored) * 4;
    const std::optional<quint32> bits = littleEndian(bytes, 28, 2);
    const std::optional<quint32> compression = littleEndian(bytes, 30, 4);
    if (!bits || !compression)
        return need;
    if (*compression == 1 || *compression == 2) {
        need.fillable = area(stored) <= RLE_BMP_PIXELS_PER_BYTE * bytes.size() + 65536;
    } else {
        const qint64 line = (qint64(stored.width()) * std::max<quint32>(*bits, 1) + 31) / 32 * 4;
        need.fillable = line * stored.height() <= bytes.size();
    }
    return need;
}

// Qt reads an icon file's first image, a PNG or a BMP without its file header, at the size that
// image states, whatever the directory says.
DecodeNeed icoNeed(const QByteArray& bytes, QSize stored)
{
    DecodeNeed need;
    need.bytes = area(stored) * 4 * 2;
    const std::optional<quint32> length = littleEndian(bytes, 6 + 8, 4);
    const std::optional<quint32> offset = littleEndian(bytes, 6 + 12, 4);
    if (!length || !offset || qint64(*offset) >= bytes.size())
        return need;
    const QByteArray image = bytes.mid(qsizetype(*offset), qsizetype(*length));
    if (image.startsWith("\x89PNG")) {
        const std::optional<quint32> width = bigEndian32(image, 16);
        const std::optional<quint32> height = bigEndian32(image, 20);
        if (!width || !height)
            return need;
        const QSize inner(int(std::min<quint32>(*width, 1u << 30)),
                          int(std::min<quint32>(*height, 1u << 30)));
        DecodeNeed png = pngNeed(image, inner, inner, false, QImage::Format_Invalid);
        png.bytes += area(inner) * 4;
        return png;
    }
    const std::optional<quint32> width = littleEndian(image, 4, 4);
    const std::optional<quint32> doubled = littleEndian(image, 8, 4);
    const std::optional<quint32> bits = littleEndian(image, 14, 2);
    if (!width || !doubled || !bits)
        return need;
    // The BMP's height counts the colour rows and the mask's.
    const qint64 w = qint32(*width) < 0 ? 0 : qint64(*width);
    const qint64 h = qint32(*doubled) < 0 ? 0 : qint64(*doubled) / 2;
    need.bytes = std::max(need.bytes, w * h * 4 * 2);
    const qint64 line = (w * std::max<quint32>(*bits, 1) + 31) / 32 * 4;
    need.fillable = line * h <= image.size();
    return need;
}

// The AV1 decoder's pictures (each of them twice) and the 8-bit RGBA image libavif converts them
// into, from the sample depth and chroma subsampling of the 'av1C' properties: the colour image's
// and, where there is one, the alpha image's.
qint64 avifBytes(const QByteArray& bytes, QSize stored)
{
    qint64 quarters = 0;
    for (qsizetype at = bytes.indexOf("av1C"); at >= 0 && at + 7 <= bytes.size();
         at = bytes.indexOf("av1C", at + 4)) {
        const int flags = quint8(bytes[at + 6]);
        const qint64 sample = (flags & 0x40) ? 2 : 1;
        const bool monochrome = flags & 0x10;
        const qint64 chroma =
            monochrome ? 0 : 2 * ((flags & 0x08) ? 2 : 4) * ((flags & 0x04) ? 2 : 4) / 4;
        quarters += sample * (4 + chroma);
    }
    if (quarters == 0)
        return area(stored) * AVIF_BYTES_PER_PIXEL;
    return area(stored) * (2 * quarters / 4 + 4);
}

} // namespace

DecodeNeed decodeNeed(const QByteArray& bytes, const QByteArray& format, QSize stored, QSize target,
                      bool decoderScales, QImage::Format pixels, bool turned)
{
    const QSize made = decoderScales ? target : stored;
    DecodeNeed need;
    if (format == "jpeg") {
        need = jpegNeed(bytes, stored, made);
    } else if (format == "png") {
        need = pngNeed(bytes, stored, made, decoderScales, pixels);
    } else if (format == "gif") {
        // The whole logical screen, and a copy of it kept for the frames that follow.
        need.bytes = area(stored) * 4 * 2;
        need.fillable = area(stored) <= GIF_PIXELS_PER_BYTE * bytes.size() + 65536;
    } else if (format == "bmp") {
        need = bmpNeed(bytes, stored);
    } else if (format == "ico" || format == "cur" || bytes.startsWith(QByteArray("\0\0\1\0", 4)) ||
               bytes.startsWith(QByteArray("\0\0\2\0", 4))) {
        need = icoNeed(bytes, stored);
    } else if (format == "webp") {
        // A lossless image is decoded whole into the decoder's own buffer before it is scaled.
        need.bytes = area(stored) * 4 + area(made) * 4;
    } else if (format == "avif") {
        need.bytes = avifBytes(bytes, stored);
    } else if (format == "svg" || format == "svgz") {
        need.bytes = area(made) * 4 + bytes.size() * SVG_TREE_RATIO;
    } else {
        need.bytes = imageBytes(stored, pixels) + area(made) * 4;
    }
    // The bytes as the decoder reads them, the levels halved from what it made when that is larger
    // than the target (a third more), and the 32-bit copy of what it made when it made other
    // pixels (32-bit ones convert in place).
    need.bytes += bytes.size();
    if (made != target)
        need.bytes += area(made) * 4 / 3;
    const bool thirtyTwoBit = pixels == QImage::Format_RGB32 || pixels == QImage::Format_ARGB32 ||
                              pixels == QImage::Format_ARGB32_Premultiplied;
    if (!thirtyTwoBit)
        need.bytes += area(made) * 4;
    // Turning the image upright makes a copy.
    if (turned)
        need.bytes += area(made) * 4;
    return need;
}
