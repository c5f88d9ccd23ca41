// Animated GIF files made in memory for the tests and the benchmarks, since Qt writes no GIF: a
// 256-colour palette and every frame the whole picture. Header-only; any thread.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

#include <functional>
#include <unordered_map>

namespace animated_gif {

// The palette index of a pixel of a frame.
using Pixels = std::function<quint8(int frame, int x, int y)>;

inline void putShort(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// The LZW data of one frame in sub-blocks, with the terminating empty block: codes from 9 to 12
// bits wide, the table started again when it is full.
inline QByteArray lzw(const std::function<quint8(int x, int y)>& pixel, QSize size)
{
    constexpr int CLEAR = 256;
    constexpr int END = 257;
    QByteArray data;
    quint32 bits = 0;
    int held = 0;
    int width = 9;
    const auto emitCode = [&](int value) {
        bits |= quint32(value) << held;
        held += width;
        while (held >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    };
    std::unordered_map<quint32, int> table;
    int last = END;
    emitCode(CLEAR);
    int prefix = -1;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int value = pixel(x, y);
            if (prefix < 0) {
                prefix = value;
                continue;
            }
            const quint32 key = (quint32(prefix) << 8) | quint32(value);
            const auto known = table.find(key);
            if (known != table.end()) {
                prefix = known->second;
                continue;
            }
            emitCode(prefix);
            table.emplace(key, ++last);
            if (last >= (1 << width))
                ++width;
            if (last == 4095) {
                emitCode(CLEAR);
                table.clear();
                width = 9;
                last = END;
            }
            prefix = value;
        }
    }
    if (prefix >= 0)
        emitCode(prefix);
    emitCode(END);
    if (held > 0)
        data.append(char(bits & 0xff));
    QByteArray blocks;
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        blocks.append(char(block.size()));
        blocks.append(block);
    }
    blocks.append(char(0));
    return blocks;
}

// A GIF89a of `frames` frames that loops for ever, each shown for `delayCs` hundredths of a second,
// with `palette` (up to 256 colours, the rest black).
inline QByteArray make(QSize size, int frames, int delayCs, const QList<QColor>& palette,
                       const Pixels& pixels)
{
    QByteArray out("GIF89a");
    putShort(out, size.width());
    putShort(out, size.height());
    out.append(char(0xf7)); // a global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        const QColor colour = i < palette.size() ? palette[i] : QColor(Qt::black);
        out.append(char(colour.red()));
        out.append(char(colour.green()));
        out.append(char(colour.blue()));
    }
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int f = 0; f < frames; ++f) {
        out.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame, no transparency
        putShort(out, delayCs);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        putShort(out, 0);
        putShort(out, 0);
        putShort(out, size.width());
        putShort(out, size.height());
        out.append(char(0));
        out.append(char(8)); // LZW minimum code size
        out.append(lzw([&](int x, int y) { return pixels(f, x, y); }, size));
    }
    out.append(char(0x3b));
    return out;
}

// A GIF whose frames are each one plain colour, in turn.
inline QByteArray solidFrames(QSize size, const QList<QColor>& colours, int delayCs)
{
    return make(size, int(colours.size()), delayCs, colours,
                [](int frame, int, int) { return quint8(frame); });
}

} // namespace animated_gif
