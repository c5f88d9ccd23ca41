// Reading the frames of an animated GIF or WebP one after another, each reduced to the level it is
// shown at, with the reader kept between frames so that each step decodes one frame only. One
// reader per playing image, owned by the board's animations; used on one worker thread at a time.
#pragma once

#include "workspace/decode_budget.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <memory>
#include <optional>

// The frame delay a file asks for below this many milliseconds (0 included) is played as
// UNTIMED_FRAME_MS, as browsers do: such files were made for players that ignored it.
inline constexpr int SHORTEST_FRAME_MS = 20;
inline constexpr int UNTIMED_FRAME_MS = 100;

// The delay a frame is shown for, from the one its file gives.
int frameDelay(int fileDelayMs);

// Whether the bytes are of a format that may hold an animation (GIF, WebP): a look at the first
// bytes only, so that a still photo never opens a reader.
bool mayAnimate(const QByteArray& bytes);

struct Frame
{
    // Premultiplied 32-bit pixels at the asked level; null when the frame did not decode.
    QImage image;
    // How long the frame is shown, in milliseconds.
    int delayMs = UNTIMED_FRAME_MS;
    // Its place in the loop, from 0.
    int index = 0;
    // The room the frame's pixels take of the process's DecodeBudget, held while it is shown.
    std::shared_ptr<const DecodeBudget::Reservation> reservation;
};

class FrameReader final
{
public:
    explicit FrameReader(QByteArray bytes);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Whether the bytes are an animation of more than one frame within the program's size limits.
    // Read from the file once, at the first question or the first frame.
    bool isAnimated();

    // The next frame (after the last one, the first again), reduced to the level the board keeps
    // for `target` device pixels on screen (image_levels.h: the smallest level at least as large,
    // never larger than the natural size). Reserves what the decode takes from
    // DecodeBudget::instance() first, waiting while other decodes hold it; a null image when the
    // budget can never hold it or the frame does not decode.
    Frame next(QSize target);

    QSize natural() const { return m_natural; }
    // The frames of one loop; known once isAnimated() is.
    int frames() const { return m_frames; }

private:
    bool readIsAnimated();
    void rewind();

    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    QSize m_natural;
    std::optional<bool> m_animated;
    int m_frames = 0;
    // Frames read since the last rewind.
    int m_read = 0;
};
