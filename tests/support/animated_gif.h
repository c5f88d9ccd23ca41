// Animated GIF files made in memory for the tests and the benchmarks, since Qt writes no GIF: a
// 256-colour palette, every frame the whole picture, its LZW codes kept at 9 bits by a clear code
// every few pixels. Header-only; any thread.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>

#include <functional>

namespace animated_gif {

// The palette index of a pixel of a frame.
using Pixels = std::function<quint8(int frame, int x, int y)>;

inline void putShort(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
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
        QByteArray data;
        quint32 bits = 0;
        int held = 0;
        const auto code = [&](int value) {
            bits |= quint32(value) << held;
            held += 9;
            while (held >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                held -= 8;
            }
        };
        constexpr int CLEAR = 256;
        constexpr int END = 257;
        // Each code after the first adds a table entry; clearing before 254 of them keeps every
        // code 9 bits wide.
        constexpr int RUN = 250;
        int run = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (run == 0)
                    code(CLEAR);
                code(pixels(f, x, y));
                run = (run + 1) % RUN;
            }
        }
        code(END);
        if (held > 0)
            data.append(char(bits & 0xff));
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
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
