// `extract FILE FOLDER`: every stored image's bytes, unchanged, one new file per image.
#include "host/file_commands.h"
#include "host/native_file.h"
#include "model/app_error.h"
#include "tool/extracted_names.h"
#include "tool/indexed_project.h"
#include "tool/tool_arguments.h"
#include "tool/tool_commands.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Whether anything is at the path, a dangling symbolic link included.
bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

int runExtract(const QStringList& arguments, ToolIo& io)
{
    const ToolArguments parsed = parseToolArguments(arguments, {}, 2, 2);
    IndexedProject project(parsed.operands[0]);
    const QString folder = parsed.operands[1];
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir())
        throw AppError(folder + u": not a folder"_s);
    if (!folderInfo.exists() && !QDir().mkpath(folder))
        throw AppError(folder + u": the folder could not be made"_s);

    QList<QString> targets;
    for (const QString& name : extractedNames(project.images()))
        targets.append(QDir(folder).filePath(name));
    // Nothing is written when any file would be in the way, so a second extract into the same
    // folder leaves it exactly as it was.
    for (const QString& target : std::as_const(targets)) {
        if (somethingAt(target))
            throw AppError(target + u": already exists; nothing was extracted"_s);
    }
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QByteArray bytes = project.imageBytes(i);
        if (const std::optional<FileError> error = writeNewFile(targets[i], bytes))
            throw AppError(fileErrorText(targets[i], *error));
        io.out.append((targets[i] + u'\n').toUtf8());
    }
    return TOOL_OK;
}

} // namespace

ToolCommand extractCommand()
{
    return {u"extract"_s, u"FILE FOLDER"_s, u"Write every image of a project to its own file"_s,
            u"Writes the stored bytes of each image in FILE, unchanged, to a new file in\n"
            u"FOLDER (made when it does not exist), named by the image's id and the\n"
            u"extension of its MIME type; characters other than letters, digits, \"-\", \"_\"\n"
            u"and inner dots become \"_\", and a name that two images would share gets \"-2\",\n"
            u"\"-3\" and so on. Prints the path of each file written. Reads the project's\n"
            u"header and then one image at a time, never the whole file.\n\n"
            u"Never replaces anything: when a file of one of those names already exists,\n"
            u"nothing is written and the exit status is 1.\n"_s,
            runExtract};
}
