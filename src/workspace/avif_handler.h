// Reads AVIF files for QImageReader through libavif: the still image, or the first frame of an
// image sequence, as 8-bit RGBA. Made by the built-in AVIF image-format plugin for one reader and
// owned by it; used on that reader's thread (a decoding worker).
#pragma once

#include <QByteArray>
#include <QImageIOHandler>

#include <memory>

struct avifDecoder;

class AvifHandler final : public QImageIOHandler
{
public:
    AvifHandler();
    ~AvifHandler() override;

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

    // Whether the device starts with a file-type box that names the AVIF image or sequence brand.
    // Only peeks: the device's position does not move.
    static bool hasAvifBrand(QIODevice* device);

private:
    enum class State { Unparsed, Parsed, FrameRead, Failed };

    struct DecoderDeleter
    {
        void operator()(avifDecoder* decoder) const;
    };

    bool parse() const;
    QImageIOHandler::Transformations transformation() const;

    // The Qt interface reads options through const calls, but the first of them has to read and
    // parse the file; the parsed container is kept for read().
    mutable State m_state = State::Unparsed;
    mutable QByteArray m_bytes;
    mutable std::unique_ptr<avifDecoder, DecoderDeleter> m_decoder;
};
