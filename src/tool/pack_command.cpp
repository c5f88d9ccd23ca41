// `pack OUT IMAGE...`: a new project of images placed as the program's import places them.
#include "host/file_commands.h"
#include "host/native_file.h"
#include "model/app_error.h"
#include "model/doc.h"
#include "project/project_file.h"
#include "tool/image_file.h"
#include "tool/tool_arguments.h"
#include "tool/tool_commands.h"
#include "workspace/image_loader.h"
#include "workspace/image_types.h"
#include "workspace/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Whether name a comes before name b when runs of digits are compared as numbers, so that photo2
// comes before photo10; the rest character by character. Qt's collator does that only when built
// with ICU.
bool inNameOrder(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype aStart = i;
            const qsizetype bStart = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros aside, the longer run is the larger number; runs of one length
            // compare digit by digit.
            QStringView aDigits = QStringView(a).sliced(aStart, i - aStart);
            QStringView bDigits = QStringView(b).sliced(bStart, j - bStart);
            while (aDigits.size() > 1 && aDigits.front() == u'0')
                aDigits = aDigits.sliced(1);
            while (bDigits.size() > 1 && bDigits.front() == u'0')
                bDigits = bDigits.sliced(1);
            if (aDigits.size() != bDigits.size())
                return aDigits.size() < bDigits.size();
            if (const int order = aDigits.compare(bDigits); order != 0)
                return order < 0;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;
}

// The files to read: each file named, and the files directly inside each folder named (not its
// hidden files, not its folders), in name order with numbers compared as numbers.
QStringList inputFiles(const QStringList& operands)
{
    QStringList files;
    for (const QString& operand : operands) {
        if (!QFileInfo(operand).isDir()) {
            files.append(operand);
            continue;
        }
        const QDir folder(operand);
        QStringList names = folder.entryList(QDir::Files);
        std::sort(names.begin(), names.end(), inNameOrder);
        for (const QString& name : std::as_const(names))
            files.append(folder.filePath(name));
    }
    return files;
}

// Each image's asset, or why it is none, in the order of the decodes.
struct Decoded
{
    QList<Asset> assets;
    QList<QString> failures;
};

// Awaits the decodes in turn, each failure caught, as an import collects them: a coroutine that
// throws would never end a blocking wait on it.
QCoro::Task<Decoded> collect(std::vector<QCoro::Task<Asset>>& decoding)
{
    Decoded decoded;
    for (QCoro::Task<Asset>& task : decoding) {
        try {
            const Asset asset = co_await std::move(task);
            decoded.assets.append(asset);
            decoded.failures.append(QString());
        } catch (const std::exception& error) {
            decoded.assets.append(Asset());
            decoded.failures.append(QString::fromUtf8(error.what()));
        }
    }
    co_return decoded;
}

void report(ToolIo& io, const QString& line)
{
    io.err.append((u"olvarent-tool: "_s + line + u'\n').toUtf8());
}

int runPack(const QStringList& arguments, ToolIo& io)
{
    const ToolArguments parsed = parseToolArguments(arguments, {}, 2, -1);
    const QString out = parsed.operands.first();
    if (const QFileInfo target(out); target.exists() || target.isSymLink())
        throw AppError(out + u": already exists; pack never replaces a file"_s);

    // Every file is read first and every decode then starts at once, as an import does; the
    // results are collected in the order of the files.
    // Every file left out, whether it could not be read or is no image, counts in the summary.
    int failed = 0;
    QStringList names;
    std::vector<QCoro::Task<Asset>> decoding;
    for (const QString& path : inputFiles(parsed.operands.mid(1))) {
        ImageFile file = readImageFile(path);
        if (!file.failure.isEmpty()) {
            report(io, path + u": "_s + file.failure);
            ++failed;
            continue;
        }
        names.append(path);
        const QString type = imageMimeFor(path, file.bytes);
        decoding.push_back(loadImageAsset(Blob{std::move(file.bytes), type}));
    }
    const Decoded decoded = QCoro::waitFor(collect(decoding));
    QList<Asset> assets;
    for (qsizetype i = 0; i < decoded.failures.size(); ++i) {
        if (decoded.failures[i].isEmpty()) {
            assets.append(decoded.assets[i]);
        } else {
            report(io, names[i] + u": "_s + decoded.failures[i]);
            ++failed;
        }
    }
    if (failed == 1)
        report(io, u"1 file could not be read as an image"_s);
    else if (failed > 1)
        report(io, u"%1 files could not be read as an image"_s.arg(failed));
    if (assets.isEmpty())
        throw AppError(out + u": no image to pack; nothing was written"_s);

    Doc doc(stem(out));
    const auto dispose = qScopeGuard([&doc] { doc.dispose(); });
    const Viewport viewport;
    doc.place(assets, doc.toWorld(QPointF(viewport.w / 2.0, viewport.h / 2.0)), viewport);
    if (const std::optional<FileError> error =
            saveWholeFile(out, encodeProjectParts(snapshotProject(doc))))
        throw AppError(fileErrorText(out, *error));
    return failed > 0 ? TOOL_FAILED : TOOL_OK;
}

} // namespace

ToolCommand packCommand()
{
    return {u"pack"_s, u"OUT IMAGE..."_s, u"Make a project of image files"_s,
            u"Makes the project OUT of the images, placed in a row as Olvarent places images\n"
            u"it imports, each no larger than the board's default view allows, in the order\n"
            u"given. An IMAGE that is a folder stands for the files directly inside it (not\n"
            u"its hidden files or folders), in the order of their names with numbers\n"
            u"compared as numbers. The project's title is OUT's name without its extension;\n"
            u"it is written as Olvarent saves, through a temporary file that replaces\n"
            u"nothing until it is complete.\n\n"
            u"OUT must not exist yet: pack never replaces a file. A file that is not an\n"
            u"image, or cannot be read, is named on standard error with the reason, followed\n"
            u"by Olvarent's own \"N files could not be read as an image\", and left out.\n\n"
            u"Exit status: 0 when every file went into the project; 1 when any was left out\n"
            u"(the project is still written with the others, so nothing that was read is\n"
            u"lost), or when none is an image (then nothing is written).\n"_s,
            runPack};
}
