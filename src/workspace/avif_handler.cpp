#include "workspace/avif_handler.h"

#include <QIODevice>
#include <QImage>
#include <QImageIOPlugin>
#include <QLibrary>
#include <QSize>
#include <QVariant>

#include <avif/avif.h>

namespace {

// Far more than any file-type box needs: it holds a handful of four-byte brands.
constexpr qint64 BRAND_PEEK_BYTES = 4096;

// libavif is opened when the first image is read rather than linked to the program: with the AV1
// codecs it brings, it is two dozen shared libraries that every start would otherwise load, and
// search for every symbol the program binds, before the first frame is painted.
struct AvifLibrary
{
    decltype(&avifDecoderCreate) decoderCreate = nullptr;
    decltype(&avifDecoderDestroy) decoderDestroy = nullptr;
    decltype(&avifDecoderSetIOMemory) decoderSetIOMemory = nullptr;
    decltype(&avifDecoderParse) decoderParse = nullptr;
    decltype(&avifDecoderNextImage) decoderNextImage = nullptr;
    decltype(&avifRGBImageSetDefaults) rgbImageSetDefaults = nullptr;
    decltype(&avifImageYUVToRGB) imageYUVToRGB = nullptr;
    decltype(&avifPeekCompatibleFileType) peekCompatibleFileType = nullptr;

    bool loaded() const
    {
        return decoderCreate && decoderDestroy && decoderSetIOMemory && decoderParse &&
               decoderNextImage && rgbImageSetDefaults && imageYUVToRGB && peekCompatibleFileType;
    }
};

template <typename Function> void bind(QLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
}

// Opened once, by whichever thread reads an image first; never closed. Without the library no
// file is taken for AVIF.
const AvifLibrary& avif()
{
    static const AvifLibrary library = [] {
        AvifLibrary functions;
        QLibrary file(QStringLiteral(OLVARENT_AVIF_LIBRARY));
        if (!file.load())
            return functions;
        bind(file, "avifDecoderCreate", functions.decoderCreate);
        bind(file, "avifDecoderDestroy", functions.decoderDestroy);
        bind(file, "avifDecoderSetIOMemory", functions.decoderSetIOMemory);
        bind(file, "avifDecoderParse", functions.decoderParse);
        bind(file, "avifDecoderNextImage", functions.decoderNextImage);
        bind(file, "avifRGBImageSetDefaults", functions.rgbImageSetDefaults);
        bind(file, "avifImageYUVToRGB", functions.imageYUVToRGB);
        bind(file, "avifPeekCompatibleFileType", functions.peekCompatibleFileType);
        return functions;
    }();
    return library;
}

} // namespace

void AvifHandler::DecoderDeleter::operator()(avifDecoder* decoder) const
{
    avif().decoderDestroy(decoder);
}

AvifHandler::AvifHandler() = default;
AvifHandler::~AvifHandler() = default;

bool AvifHandler::hasAvifBrand(QIODevice* device)
{
    if (!device || !avif().loaded())
        return false;
    // libavif's own test, the one its parser applies: "avif" or "avis" among the brands. The
    // generic HEIF brands alone (mif1, msf1) mostly mark HEVC files, which libavif cannot decode.
    const QByteArray head = device->peek(BRAND_PEEK_BYTES);
    const avifROData data{reinterpret_cast<const uint8_t*>(head.constData()),
                          static_cast<size_t>(head.size())};
    return avif().peekCompatibleFileType(&data) == AVIF_TRUE;
}

bool AvifHandler::canRead() const
{
    switch (m_state) {
    case State::Unparsed:
        if (!hasAvifBrand(device()))
            return false;
        break;
    case State::Parsed:
        break;
    case State::FrameRead:
    case State::Failed:
        return false;
    }
    setFormat("avif");
    return true;
}

bool AvifHandler::parse() const
{
    if (m_state != State::Unparsed)
        return m_state != State::Failed;
    m_state = State::Failed;
    if (!device() || !avif().loaded())
        return false;
    // libavif parses from memory and keeps pointing into it, so the bytes live as long as the
    // decoder.
    m_bytes = device()->readAll();
    m_decoder.reset(avif().decoderCreate());
    if (!m_decoder)
        return false;
    m_decoder->ignoreExif = AVIF_TRUE;
    m_decoder->ignoreXMP = AVIF_TRUE;
    // Strict checking refuses files that common encoders wrote with small container slips (no
    // pixel-information property, an odd clean aperture) yet decode fine everywhere else.
    m_decoder->strictFlags = AVIF_STRICT_DISABLED;
    if (avif().decoderSetIOMemory(m_decoder.get(),
                                  reinterpret_cast<const uint8_t*>(m_bytes.constData()),
                                  static_cast<size_t>(m_bytes.size())) != AVIF_RESULT_OK)
        return false;
    // Parsing reads the container only (sizes, properties, where the frames are); the AV1 data
    // is decoded by read().
    if (avif().decoderParse(m_decoder.get()) != AVIF_RESULT_OK)
        return false;
    m_state = State::Parsed;
    return true;
}

bool AvifHandler::read(QImage* image)
{
    // Only the first frame is offered: the program shows sequences as still images.
    if (!parse() || m_state != State::Parsed)
        return false;
    m_state = State::Failed;
    if (avif().decoderNextImage(m_decoder.get()) != AVIF_RESULT_OK)
        return false;

    const avifImage* frame = m_decoder->image;
    avifRGBImage rgb;
    avif().rgbImageSetDefaults(&rgb, frame);
    // libavif converts 10- and 12-bit images down to 8 bits itself, so every file ends up in one of
    // two formats that draw directly; without an alpha plane it writes opaque alpha.
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    const QImage::Format format =
        m_decoder->alphaPresent ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    QImage decoded;
    // allocateImage honours QImageReader's allocation limit, so an oversized frame fails cleanly.
    if (!allocateImage(QSize(static_cast<int>(frame->width), static_cast<int>(frame->height)),
                       format, &decoded))
        return false;
    rgb.pixels = decoded.bits();
    rgb.rowBytes = static_cast<uint32_t>(decoded.bytesPerLine());
    if (avif().imageYUVToRGB(frame, &rgb) != AVIF_RESULT_OK)
        return false;

    m_state = State::FrameRead;
    *image = std::move(decoded);
    return true;
}

QImageIOHandler::Transformations AvifHandler::transformation() const
{
    const avifImage* image = m_decoder->image;
    int clockwiseTurns = 0;
    if (image->transformFlags & AVIF_TRANSFORM_IROT)
        clockwiseTurns = (4 - image->irot.angle % 4) % 4;
    Transformations result = TransformationNone;
    // The file turns first (irot) and mirrors second (imir); Qt mirrors or flips first and turns
    // second. Mirroring first reverses the direction of the turn that follows.
    if (image->transformFlags & AVIF_TRANSFORM_IMIR) {
        result = image->imir.mode == 0 ? TransformationFlip : TransformationMirror;
        clockwiseTurns = (4 - clockwiseTurns) % 4;
    }
    switch (clockwiseTurns) {
    case 1:
        return result ^ TransformationRotate90;
    case 2:
        return result ^ TransformationRotate180;
    case 3:
        return result ^ TransformationRotate270;
    default:
        return result;
    }
}

QVariant AvifHandler::option(ImageOption option) const
{
    if (!supportsOption(option) || !parse())
        return {};
    switch (option) {
    case Size:
        return QSize(static_cast<int>(m_decoder->image->width),
                     static_cast<int>(m_decoder->image->height));
    case ImageFormat:
        return m_decoder->alphaPresent ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    case ImageTransformation:
        return static_cast<int>(transformation());
    default:
        return {};
    }
}

bool AvifHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat || option == ImageTransformation;
}

// The image-format plugin that makes AvifHandler known to QImageReader, by the format names
// "avif" and "avifs" and by content. It is built in statically and registered at start-up.
class AvifPlugin final : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "avif_handler.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

QImageIOPlugin::Capabilities AvifPlugin::capabilities(QIODevice* device,
                                                      const QByteArray& format) const
{
    if (format == "avif" || format == "avifs")
        return CanRead;
    if (!format.isEmpty() || !device || !device->isReadable())
        return {};
    return AvifHandler::hasAvifBrand(device) ? Capabilities(CanRead) : Capabilities();
}

QImageIOHandler* AvifPlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new AvifHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}

#include "avif_handler.moc"
