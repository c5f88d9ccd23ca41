// `info FILE [--json]`: what a project file holds, from its header alone.
#include "model/item_fields.h"
#include "project/json_writer.h"
#include "project/project_file.h"
#include "tool/indexed_project.h"
#include "tool/tool_arguments.h"
#include "tool/tool_commands.h"
#include "tool/tool_text.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One row of the table of images, every cell already text so that columns can measure it. The
// heading is a row of the same kind.
struct AssetLine
{
    QString id;
    QString type;
    QString size;
    QString bytes;
    QString items;
};

// How many of the board's items show each stored image, by the image's id.
QHash<QString, qsizetype> itemsByAsset(const ProjectContent& content)
{
    // An image that no item shows gets no entry here, and the lookups by value() then give 0,
    // which is what marks it unused. An id that matches no stored image is counted too, but no
    // lookup asks for it.
    QHash<QString, qsizetype> counts;
    for (const Item& item : content.items)
        ++counts[item.assetId];
    return counts;
}

// The name is written without escaping, so it must be plain text such as title, which comes out in
// quotes with a colon after it. The value, and the comma before the next member, are left to the
// caller.
void appendMember(QByteArray& out, const char* name)
{
    out.append('"').append(name).append("\":");
}

// Counts and sizes arrive here as double, which holds whole numbers exactly up to 2^53.
void appendNumberMember(QByteArray& out, const char* name, double value)
{
    appendMember(out, name);
    appendJsonNumber(out, value);
}

// Writes the object piece by piece in a fixed order, with the commas placed by hand: a new member
// must bring its own comma, or the output is no longer valid JSON. Strings go through
// appendJsonString, so that quotes or control characters in a title, path or id cannot break the
// object.
QByteArray infoJson(const IndexedProject& project)
{
    const ProjectIndex& index = project.index();
    const ProjectContent& content = index.content;
    const QHash<QString, qsizetype> uses = itemsByAsset(content);
    QByteArray out = "{";
    appendMember(out, "file");
    appendJsonString(out, project.path());
    out.append(',');
    appendMember(out, "title");
    appendJsonString(out, content.title);
    out.append(',');
    appendNumberMember(out, "formatVersion", index.formatVersion);
    out.append(',');
    appendNumberMember(out, "headerLength", double(index.headerSize));
    out.append(',');
    appendNumberMember(out, "fileSize", double(project.fileSize()));
    out.append(',');
    appendMember(out, "view");
    if (content.view) {
        out.append('{');
        appendNumberMember(out, "x", content.view->x);
        out.append(',');
        appendNumberMember(out, "y", content.view->y);
        out.append(',');
        appendNumberMember(out, "zoom", content.view->zoom);
        out.append('}');
    } else {
        out.append("null");
    }
    out.append(',');
    appendNumberMember(out, "items", double(content.items.size()));
    // Items turned, mirrored, cropped, faded or grey, each as the file stores it; the member is
    // there only when some item is.
    bool anyChanged = false;
    for (const Item& item : content.items) {
        if (showsPlainly(item))
            continue;
        // The first changed item brings the comma after the item count and opens the array; later
        // ones bring only a comma. Two changed items thus give one opening, one comma between them
        // and the bracket closed below, and none leaves the member out altogether.
        out.append(anyChanged ? "," : ",\"changedItems\":[");
        anyChanged = true;
        appendItemJson(out, item);
    }
    if (anyChanged)
        out.append(']');
    // The leading comma fits both cases: it follows either the item count or the closing bracket
    // of the changed items.
    out.append(",\"assets\":[");
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        const StoredImage& image = content.images[i];
        const qsizetype used = uses.value(image.id);
        out.append(i == 0 ? "{" : ",{");
        appendMember(out, "id");
        appendJsonString(out, image.id);
        out.append(',');
        appendMember(out, "mime");
        appendJsonString(out, image.blob.type);
        out.append(',');
        appendNumberMember(out, "width", image.width);
        out.append(',');
        appendNumberMember(out, "height", image.height);
        out.append(',');
        // The places run parallel to the images, so one index serves both; the length comes from
        // the place in the file.
        appendNumberMember(out, "bytes", double(index.places[i].length));
        out.append(',');
        appendNumberMember(out, "items", double(used));
        out.append(",\"unused\":").append(used == 0 ? "true" : "false").append('}');
    }
    out.append("]}\n");
    return out;
}

// How many items show their image otherwise than whole, upright, unmirrored, opaque and in
// colour, and in which ways: "3 (2 turned, 1 grey)"; empty when none does.
QString changedItemsText(const ItemList& items)
{
    // The first count is of items, the others of ways, and one item can add to several: a single
    // item both turned and grey gives "1 (1 turned, 1 grey)". The numbers in brackets may
    // therefore add up to more than the one before them.
    qsizetype changed = 0;
    qsizetype turned = 0;
    qsizetype mirrored = 0;
    qsizetype cropped = 0;
    qsizetype faded = 0;
    qsizetype grey = 0;
    for (const Item& item : items) {
        if (showsPlainly(item))
            continue;
        ++changed;
        turned += item.rotation != 0 ? 1 : 0;
        // Mirrored both ways still counts once.
        mirrored += item.flipX || item.flipY ? 1 : 0;
        // An uncropped item has its corner at 0, 0 and a width and height of 1, so a difference in
        // one of the four is enough.
        cropped += item.cropX != 0 || item.cropY != 0 || item.cropW != 1 || item.cropH != 1 ? 1 : 0;
        faded += item.opacity != 1 ? 1 : 0;
        grey += item.grey ? 1 : 0;
    }
    if (changed == 0)
        return {};
    QStringList ways;
    for (const auto& [count, way] :
         {std::pair{turned, u"turned"_s}, std::pair{mirrored, u"mirrored"_s},
          std::pair{cropped, u"cropped"_s}, std::pair{faded, u"faded"_s},
          std::pair{grey, u"grey"_s}}) {
        if (count > 0)
            ways.append(QString::number(count) + u' ' + way);
    }
    return QString::number(changed) + u" ("_s + ways.join(u", "_s) + u')';
}

// Goes over the rows twice: first for the widest cell of each column, then to pad the cells to
// those widths. Byte counts are aligned right so that their digits line up; the last column needs
// no width since nothing follows it.
QString columns(const QList<AssetLine>& lines)
{
    qsizetype idWidth = 0;
    qsizetype typeWidth = 0;
    qsizetype sizeWidth = 0;
    qsizetype bytesWidth = 0;
    for (const AssetLine& line : lines) {
        idWidth = std::max(idWidth, line.id.size());
        typeWidth = std::max(typeWidth, line.type.size());
        sizeWidth = std::max(sizeWidth, line.size.size());
        bytesWidth = std::max(bytesWidth, line.bytes.size());
    }
    QString text;
    for (const AssetLine& line : lines) {
        text += u"  "_s + line.id.leftJustified(idWidth) + u"  "_s +
                line.type.leftJustified(typeWidth) + u"  "_s + line.size.leftJustified(sizeWidth) +
                u"  "_s + line.bytes.rightJustified(bytesWidth) + u"  "_s + line.items;
        // With an empty last cell the padding before it would end the line, so trailing spaces are
        // cut before the line break is added.
        while (text.endsWith(u' '))
            text.chop(1);
        text += u'\n';
    }
    return text;
}

// The labels are padded to 16 characters so that the values start in one column; a new label has
// to keep to that. The path and the strings stored in the file pass through printableText before
// they reach the output.
QString infoText(const IndexedProject& project)
{
    const ProjectIndex& index = project.index();
    const ProjectContent& content = index.content;
    const QHash<QString, qsizetype> uses = itemsByAsset(content);
    QString text = u"File:           "_s + printableText(project.path()) + u'\n';
    text += u"Title:          "_s + printableText(content.title) + u'\n';
    text += u"Format version: "_s + QString::number(index.formatVersion) + u'\n';
    text += u"Header length:  "_s + QString::number(index.headerSize) + u" bytes\n"_s;
    text += u"File size:      "_s + QString::number(project.fileSize()) + u" bytes\n"_s;
    text += u"View:           "_s +
            (content.view
                 ? u"x "_s + plainNumber(content.view->x) + u", y "_s +
                       plainNumber(content.view->y) + u", zoom "_s + plainNumber(content.view->zoom)
                 : u"not stored"_s) +
            u'\n';
    text += u"Items:          "_s + QString::number(content.items.size()) + u'\n';
    const QString changed = changedItemsText(content.items);
    if (!changed.isEmpty())
        text += u"Changed items:  "_s + changed + u'\n';
    text += u"Assets:         "_s + QString::number(content.images.size()) + u'\n';
    // Without images the text ends at the count of 0, with no heading over an empty table.
    if (content.images.isEmpty())
        return text;
    // The heading goes in as the first row, so each measured column is at least as wide as its
    // title.
    QList<AssetLine> lines{{u"ID"_s, u"TYPE"_s, u"SIZE"_s, u"BYTES"_s, u"ITEMS"_s}};
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        const StoredImage& image = content.images[i];
        const qsizetype used = uses.value(image.id);
        lines.append({printableText(image.id), printableText(image.blob.type),
                      plainNumber(image.width) + u" x "_s + plainNumber(image.height),
                      QString::number(index.places[i].length),
                      used == 0 ? u"0 (unused)"_s : QString::number(used)});
    }
    return text + columns(lines);
}

// The output is built whole before it is appended, and an AppError from opening or reading the
// project passes through to the caller, so a failed run adds nothing to the output here.
int runInfo(const QStringList& arguments, ToolIo& io)
{
    const ToolArguments parsed = parseToolArguments(arguments, {u"--json"_s}, 1, 1);
    const IndexedProject project(parsed.operands.first());
    if (parsed.flags.contains(u"--json"_s))
        io.out.append(infoJson(project));
    else
        io.out.append(infoText(project).toUtf8());
    return TOOL_OK;
}

} // namespace

// The help text names the members of the JSON object one by one, so a change to what infoJson
// writes has to be made here as well.
ToolCommand infoCommand()
{
    return {u"info"_s, u"FILE [--json]"_s, u"Show a project's title, view, items and images"_s,
            u"Reads only the file's header, however large the file, and prints its title,\n"
            u"format version, header length, file size, stored view, number of items and,\n"
            u"for each stored image, its id, MIME type, natural size, bytes in the file and\n"
            u"how many items show it; an image no item shows is marked unused.\n\n"
            u"Options:\n"
            u"  --json  print one JSON object instead, for scripts: file, title,\n"
            u"          formatVersion, headerLength, fileSize, view ({x, y, zoom} or null),\n"
            u"          items, changedItems (when some items are turned, mirrored, cropped,\n"
            u"          faded or grey: each as the file stores it), and assets (each: id,\n"
            u"          mime, width, height, bytes, items, unused)\n"_s,
            runInfo};
}
