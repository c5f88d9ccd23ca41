// olvarent-tool render: the whole board drawn into a PNG file by the board's own drawing code.
#include "drawing/palette.h"
#include "model/app_error.h"
#include "tool/board_frame.h"
#include "tool/board_picture.h"
#include "tool/indexed_project.h"
#include "tool/picture_output.h"
#include "tool/tool_commands.h"

#include <QFileInfo>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int DEFAULT_WIDTH = 2000;

// What the command line asked for; `width` and `scale` stay empty unless given, and parse lets at
// most one of them be set.
struct RenderArguments
{
    QString file;
    QString out;
    std::optional<int> width;
    std::optional<double> scale;
    Scheme scheme = Scheme::Dark;
    bool transparent = false;
};

int widthFrom(const QString& text)
{
    bool ok = false;
    const int width = text.toInt(&ok, 10);
    // toInt also clears `ok` for an empty text, as "--width=" gives, and for a number too large
    // for an int, so both end in the same message as 0.
    if (!ok || width < 1 || width > MOST_PICTURE_SIDE)
        throw UsageError(u"--width takes a whole number of pixels from 1 to %1, not '%2'"_s
                             .arg(MOST_PICTURE_SIDE)
                             .arg(text));
    return width;
}

double scaleFrom(const QString& text)
{
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (!ok || !std::isfinite(scale) || !(scale > 0))
        throw UsageError(
            u"--scale takes a number of pixels per board unit above 0, not '%1'"_s.arg(text));
    return scale;
}

Scheme schemeFrom(const QString& text)
{
    if (text == u"light"_s)
        return Scheme::Light;
    if (text == u"dark"_s)
        return Scheme::Dark;
    throw UsageError(u"--theme takes light or dark, not '%1'"_s.arg(text));
}

// Walks the arguments once, options and operands in any order, and counts the operands only at the
// end, so an unknown option is reported before a missing operand.
RenderArguments parse(const QStringList& arguments)
{
    RenderArguments parsed;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" is an operand, and after "--" so is everything, a second "--" included.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            positional.append(argument);
            continue;
        }
        if (argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits: "--scale=1.5" gives the name "--scale" and the value "1.5".
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        // Takes the text after "=", or else the next argument, whatever it looks like: "--scale
        // -1" passes "-1" to scaleFrom, which refuses it. The second way moves `i` on, so it must
        // be called once per option, or an operand is swallowed.
        const auto value = [&] {
            if (equals >= 0)
                return argument.mid(equals + 1);
            if (i + 1 >= arguments.size())
                throw UsageError(name + u" needs a value"_s);
            return arguments[++i];
        };
        if (name == u"--width"_s || name == u"--scale"_s) {
            // Tested before the value is read; it refuses a repeated option as well as a mix of
            // the two. --theme has no such test, and its last value counts.
            if (parsed.width || parsed.scale)
                throw UsageError(u"give one --width or one --scale"_s);
            if (name == u"--width"_s)
                parsed.width = widthFrom(value());
            else
                parsed.scale = scaleFrom(value());
        } else if (name == u"--theme"_s) {
            parsed.scheme = schemeFrom(value());
        } else if (argument == u"--transparent"_s) {
            // The whole argument was compared, not `name`, so "--transparent=yes" is an unknown
            // option.
            parsed.transparent = true;
        } else {
            throw UsageError(u"unknown option '%1'"_s.arg(argument));
        }
    }
    if (positional.size() < 2)
        throw UsageError(u"a project FILE and an OUT.png to write are needed"_s);
    if (positional.size() > 2)
        throw UsageError(u"unexpected argument '%1'"_s.arg(positional[2]));
    parsed.file = positional[0];
    parsed.out = positional[1];
    return parsed;
}

int runRender(const QStringList& arguments, ToolIo&)
{
    const RenderArguments parsed = parse(arguments);
    // Format and output path are checked before the project is opened, so wrong usage costs no
    // drawing.
    const PictureFormat format = pictureFormatFor(parsed.out);
    if (format == PictureFormat::Jpeg && parsed.transparent)
        throw UsageError(u"--transparent needs a PNG: a JPEG has no transparency"_s);
    const QFileInfo out(parsed.out);
    // canonicalFilePath follows links, so another path to the same file is caught. It is empty for
    // a file that does not exist; without the exists() test, two missing files would compare equal
    // and give the wrong message.
    if (out.exists() && out.canonicalFilePath() == QFileInfo(parsed.file).canonicalFilePath())
        throw UsageError(u"OUT.png is the project file itself"_s);
    Palette::instance().setScheme(parsed.scheme);
    IndexedProject project(parsed.file);
    const ItemList& items = project.index().content.items;
    BoardFrame frame;
    // The frame functions see only the items, so the project's path is put before their message
    // here. With neither option given, DEFAULT_WIDTH applies.
    try {
        frame = parsed.scale ? frameForScale(items, *parsed.scale)
                             : frameForWidth(items, parsed.width.value_or(DEFAULT_WIDTH));
    } catch (const AppError& error) {
        throw AppError(parsed.file + u": "_s + error.message());
    }
    const QImage picture = drawBoardPicture(project, {frame, parsed.transparent, std::nullopt});
    writePicture(picture, format, !parsed.transparent, parsed.out);
    return TOOL_OK;
}

} // namespace

// The limits in the help text come from the constants themselves; the division rounds down to
// whole millions.
ToolCommand renderCommand()
{
    return {
        u"render"_s,
        u"FILE OUT.png [--width N | --scale S] [--theme light|dark] [--transparent]"_s,
        u"draw the whole board into a PNG or JPEG file"_s,
        u"Draws every item of the project (its image and its shadow) as the board draws it, "
        u"without the grid, outlines, handles or hint, around the items and a margin. Each image "
        u"is decoded at the size it is drawn at, several at once.\n\n"
        u"Options:\n"
        u"  --width N      the picture is N pixels wide (default 2000)\n"
        u"  --scale S      S pixels per board unit (1: images at the size they have at 100 %)\n"
        u"  --theme T      the board's colours: dark (default) or light\n"
        u"  --transparent  nothing behind the items instead of the board's colour (PNG only)\n\n"
        u"OUT.png is written as a JPEG (quality 90, on the board's colour) when its name ends in "
        u".jpg or .jpeg, and as a PNG otherwise; the name of another image format is refused. "
        u"A picture has at most %1 pixels a side and %2 million pixels. OUT.png is replaced "
        u"as the program saves a project: written beside it, then renamed over it.\n"_s
            .arg(MOST_PICTURE_SIDE)
            .arg(MOST_PICTURE_PIXELS / 1000000),
        runRender,
    };
}
