// olvarent-tool thumbnail: the file manager's thumbnail of a project, read from the file's header
// and the images it shows.
#include "drawing/palette.h"
#include "model/app_error.h"
#include "tool/board_frame.h"
#include "tool/indexed_project.h"
#include "tool/picture_output.h"
#include "tool/thumbnail_choice.h"
#include "tool/tool_commands.h"

using namespace Qt::StringLiterals;

namespace {

// File managers ask for 128 to 1024 pixels.
constexpr int MOST_THUMBNAIL_SIZE = 4096;

struct ThumbnailArguments
{
    // 0 means no size was given yet; sizeFrom never returns it.
    int size = 0;
    QString file;
    QString out;
};

int sizeFrom(const QString& text)
{
    bool ok = false;
    const int size = text.toInt(&ok, 10);
    // An empty text, as "--size=" leaves, fails in toInt, so it is refused like 0 or 4097.
    if (!ok || size < 1 || size > MOST_THUMBNAIL_SIZE)
        throw UsageError(
            u"-s takes a whole number of pixels from 1 to %1, not '%2'"_s.arg(MOST_THUMBNAIL_SIZE)
                .arg(text));
    return size;
}

// Accepts the size as "-s 256", "-s256", "--size 256" or "--size=256", before, between or after
// the operands, and looks for what is missing once all arguments are read.
ThumbnailArguments parse(const QStringList& arguments)
{
    ThumbnailArguments parsed;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            positional.append(argument);
            continue;
        }
        if (argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        QString value;
        // The exact forms are tested first: a lone "-s" would otherwise match the prefix test
        // below and give an empty value.
        if (argument == u"-s"_s || argument == u"--size"_s) {
            if (i + 1 >= arguments.size())
                throw UsageError(argument + u" needs a value"_s);
            value = arguments[++i];
        } else if (argument.startsWith(u"--size="_s)) {
            // 7 is the length of "--size=".
            value = argument.mid(7);
        } else if (argument.startsWith(u"-s"_s) && !argument.startsWith(u"--"_s)) {
            // "-s256" leaves "256"; "-s=256" leaves "=256", which sizeFrom refuses.
            value = argument.mid(2);
        } else {
            throw UsageError(u"unknown option '%1'"_s.arg(argument));
        }
        // A size taken earlier is at least 1, so anything but 0 here means a second size option,
        // even one with the same number.
        if (parsed.size != 0)
            throw UsageError(u"give one -s SIZE"_s);
        parsed.size = sizeFrom(value);
    }
    if (parsed.size == 0)
        throw UsageError(u"-s SIZE is needed"_s);
    if (positional.size() < 2)
        throw UsageError(u"a project FILE and an OUT.png to write are needed"_s);
    if (positional.size() > 2)
        throw UsageError(u"unexpected argument '%1'"_s.arg(positional[2]));
    parsed.file = positional[0];
    parsed.out = positional[1];
    return parsed;
}

// Parses first, so wrong usage throws before the palette is changed or the project opened.
int runThumbnail(const QStringList& arguments, ToolIo&)
{
    const ThumbnailArguments parsed = parse(arguments);
    // The board's lighter colours on nothing: the thumbnail shows in file managers of either kind.
    Palette::instance().setScheme(Scheme::Light);
    IndexedProject project(parsed.file);
    BoardFrame frame;
    // frameForThumbnail gets only the items and a size, so the project's path is added to its
    // error here.
    try {
        frame = frameForThumbnail(project.index().content.items, parsed.size);
    } catch (const AppError& error) {
        throw AppError(parsed.file + u": "_s + error.message());
    }
    // The format is fixed, not taken from the name: "out.jpg" gets PNG bytes too. `false` keeps
    // the alpha channel, and with it the transparent background.
    writePicture(drawThumbnail(project, frame).image, PictureFormat::Png, false, parsed.out);
    return TOOL_OK;
}

} // namespace

// The value after runThumbnail is the limit that runTool gives DecodeBudget before the command
// runs; render's entry names none.
ToolCommand thumbnailCommand()
{
    return {
        u"thumbnail"_s,
        u"-s SIZE FILE OUT.png"_s,
        u"make a file manager's thumbnail of a project"_s,
        u"Draws the board fitted into SIZE x SIZE pixels (never larger than the board itself) on "
        u"a transparent background, as the board draws it in its light colours. It reads the "
        u"file's header and every image that shows, each while it is decoded and only to the "
        u"size its items have in the thumbnail: a JPEG from the preview that cameras store in "
        u"its EXIF block where that is as large (reading only the start of the image), else "
        u"reduced as it decodes, the images side by side on every core. The thumbnailer entry "
        u"olvarent.thumbnailer runs it for file managers.\n"_s,
        runThumbnail,
        THUMBNAIL_DECODE_LIMIT,
    };
}
