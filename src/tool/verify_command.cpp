// `verify FILE...`: each file read whole by the program's own reader and every image in it decoded.
#include "host/native_file.h"
#include "model/app_error.h"
#include "project/project_file.h"
#include "tool/indexed_project.h"
#include "tool/tool_arguments.h"
#include "tool/tool_commands.h"
#include "tool/tool_text.h"
#include "workspace/decoded_image.h"
#include "workspace/natural_size.h"

#include <QtConcurrent/QtConcurrentMap>

#include <map>
#include <new>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An image is checked as an import checks it: a decode reduced to this side where the format
// allows, which finds a damaged image as surely as a full one at a fraction of the cost.
constexpr int CHECK_SIDE = 256;

// Why the image does not decode; empty when it does.
QString decodeFailure(const StoredImage& image)
{
    const QSize standIn(image.width > 0 ? qRound(image.width) : STAND_IN_SIZE.width(),
                        image.height > 0 ? qRound(image.height) : STAND_IN_SIZE.height());
    try {
        decodeImage(image.blob.bytes, standIn, CHECK_SIDE);
        return {};
    } catch (const AppError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Why the file is not a sound project; empty when it is. The file's bytes are let go before the
// next file is read, so the memory needed is that of the largest file, never of all of them.
QString fileFailure(const QString& path)
{
    // A file that is no project at all (a video given by mistake) is told from its first bytes,
    // without reading the rest.
    std::variant<PositionedFile, FileError> opened = PositionedFile::open(path);
    if (const auto* error = std::get_if<FileError>(&opened))
        return error->description();
    PositionedFile& head = std::get<PositionedFile>(opened);
    std::variant<QByteArray, FileError> prefix = head.read(0, HEADER_SIZE);
    if (const auto* error = std::get_if<FileError>(&prefix))
        return error->description();
    try {
        const qint64 headerSize = projectHeaderSize(std::get<QByteArray>(prefix), head.size());
        if (headerSize > HEADER_READ_LIMIT)
            return headerTooLarge(headerSize);
    } catch (const AppError& error) {
        return error.message();
    }

    std::variant<QByteArray, FileError> read = readWholeFile(path);
    if (const auto* error = std::get_if<FileError>(&read))
        return error->description();
    ProjectContent content;
    try {
        content = readProject(std::get<QByteArray>(read), QString());
    } catch (const AppError& error) {
        return error.message();
    }
    // The images decode side by side on every core, each stretch of bytes once however many
    // records point at it; the first failure in file order is told.
    std::vector<qsizetype> order;
    QList<qsizetype> decodeOf(content.images.size());
    std::map<std::pair<const char*, qsizetype>, qsizetype> first;
    for (qsizetype i = 0; i < content.images.size(); ++i) {
        const QByteArray& bytes = content.images[i].blob.bytes;
        const auto [slot, added] =
            first.try_emplace({bytes.constData(), bytes.size()}, qsizetype(order.size()));
        if (added)
            order.push_back(i);
        decodeOf[i] = slot->second;
    }
    const QList<QString> decoded = QtConcurrent::blockingMapped<QList<QString>>(
        order, [&content](qsizetype i) { return decodeFailure(content.images.at(i)); });
    QList<QString> failures(content.images.size());
    for (qsizetype i = 0; i < content.images.size(); ++i)
        failures[i] = decoded[decodeOf[i]];
    for (qsizetype i = 0; i < failures.size(); ++i) {
        if (!failures[i].isEmpty())
            return u"image "_s + printableText(content.images[i].id) + u": "_s + failures[i];
    }
    return {};
}

int runVerify(const QStringList& arguments, ToolIo& io)
{
    const ToolArguments parsed = parseToolArguments(arguments, {}, 1, -1);
    int status = TOOL_OK;
    for (const QString& path : parsed.operands) {
        QString failure;
        try {
            failure = fileFailure(path);
        } catch (const std::bad_alloc&) {
            // One file too large for the memory there is leaves the others to be checked.
            failure = u"not enough memory to read the file"_s;
        }
        if (failure.isEmpty()) {
            io.out.append((path + u": ok\n"_s).toUtf8());
        } else {
            io.err.append((u"olvarent-tool: "_s + path + u": "_s + failure + u'\n').toUtf8());
            status = TOOL_FAILED;
        }
    }
    return status;
}

} // namespace

ToolCommand verifyCommand()
{
    return {u"verify"_s, u"FILE..."_s, u"Check that project files read and their images decode"_s,
            u"Reads each file whole with Olvarent's own project reader, which checks its\n"
            u"structure, and decodes every image in it (at a reduced size where the format\n"
            u"allows), one file at a time. Prints \"FILE: ok\" on standard output for each\n"
            u"sound file and \"FILE: reason\" on standard error for each other, with the\n"
            u"message Olvarent itself would show (an image that does not decode is named by\n"
            u"its id).\n\n"
            u"Exit status: 0 when every file is sound, 1 when any is not.\n"_s,
            runVerify};
}
