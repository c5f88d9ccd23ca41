#include "workspace/frame_reader.h"

#include "workspace/image_levels.h"

#include <algorithm>

namespace {

// The sizes decodeImage opens: an animation larger than these shows its first frame only.
constexpr int MAX_SIDE = 65535;
constexpr qint64 MAX_PIXELS = qint64(1) << 28;

} // namespace

int frameDelay(int fileDelayMs)
{
    return fileDelayMs < SHORTEST_FRAME_MS ? UNTIMED_FRAME_MS : fileDelayMs;
}

bool mayAnimate(const QByteArray& bytes)
{
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return true;
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

FrameReader::FrameReader(QByteArray bytes) : m_bytes(std::move(bytes))
{
    m_buffer.setData(m_bytes);
    rewind();
}

void FrameReader::rewind()
{
    m_reader.reset();
    m_buffer.close();
    m_buffer.open(QIODevice::ReadOnly);
    m_reader = std::make_unique<QImageReader>(&m_buffer);
    m_reader->setAutoTransform(false);
    m_read = 0;
}

bool FrameReader::isAnimated()
{
    if (!m_animated)
        m_animated = readIsAnimated();
    return *m_animated;
}

bool FrameReader::readIsAnimated()
{
    if (!mayAnimate(m_bytes) || !m_reader->supportsAnimation())
        return false;
    const QSize natural = m_reader->size();
    if (natural.isEmpty() || natural.width() > MAX_SIDE || natural.height() > MAX_SIDE ||
        qint64(natural.width()) * natural.height() > MAX_PIXELS)
        return false;
    m_frames = m_reader->imageCount();
    // Counting the frames may have read through the file: start again from its first frame.
    rewind();
    if (m_frames < 2)
        return false;
    m_natural = natural;
    return true;
}

Frame FrameReader::next(QSize target)
{
    Frame frame;
    if (!isAnimated())
        return frame;
    if (m_read >= m_frames)
        rewind();
    // The board's level for that size, made by halving: a smooth resample to the very size on
    // screen would cost as much again as the decode.
    const QSize size = levelSize(m_natural, wantedLevel(m_natural, QSizeF(target)));
    // The decoder's canvas and the frame it hands out, its 32-bit copy and the reduced frame.
    const qint64 whole = qint64(m_natural.width()) * m_natural.height() * 4;
    const qint64 shown = qint64(size.width()) * size.height() * 4;
    auto reservation = std::make_shared<DecodeBudget::Reservation>(
        DecodeBudget::instance().reserve(3 * whole + shown));
    if (!reservation->held())
        return frame;
    QImage image = m_reader->read();
    frame.index = m_read++;
    frame.delayMs = frameDelay(m_reader->nextImageDelay());
    if (image.isNull()) {
        // A damaged frame ends the loop here; the next step starts from the first frame again.
        m_read = m_frames;
        return frame;
    }
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    if (image.size() != size)
        image = shrinkTo(std::move(image), size);
    reservation->shrinkTo(qint64(image.sizeInBytes()));
    frame.image = std::move(image);
    frame.reservation = std::move(reservation);
    return frame;
}
