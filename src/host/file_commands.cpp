/*
 * Answers the UI's file calls by checking each request's shape, handing the work to the file
 * helpers and turning their outcome into one reply. Reading takes JSON arguments and replies with
 * raw bytes; writing takes raw bytes, with the target path in a header, and replies with JSON
 * null. Malformed requests and file errors come back as rejections, the latter worded by the same
 * function for reads and writes.
 */
#include "host/file_commands.h"

#include "host/command_line.h"
#include "project/mapped_file.h"
#include "workspace/path_header.h"

#include <optional>
#include <string>
#include <utility>

namespace {

CommandReply rejection(const QString& message)
{
    return {CommandRejection{message}};
}

CommandReply readFile(const CommandCall& call)
{
    const auto* arguments = std::get_if<nlohmann::json>(&call.body);
    const QString member = QStringLiteral("path");
    if (!arguments || !arguments->is_object())
        return argumentRejection(call, member, QStringLiteral("a string"));
    // The type is checked before get_ref, which throws on a value that is not a string.
    const auto found = arguments->find("path");
    if (found == arguments->end() || !found->is_string())
        return argumentRejection(call, member, QStringLiteral("a string"));

    const QString path = QString::fromStdString(found->get_ref<const std::string&>());
    // A project is mapped where the file can be leased; else, and for anything that fails, it is
    // read, which also gives the reason a file cannot be opened.
    const auto map = arguments->find("map");
    // Mapping is optional: a "map" that is absent or not a boolean counts as false and is not
    // rejected.
    if (map != arguments->end() && map->is_boolean() && map->get<bool>()) {
        if (std::optional<QByteArray> mapped = mapProjectFile(fileNameBytes(path)))
            return {std::move(*mapped)};
    }
    auto result = readWholeFile(path);
    if (const auto* error = std::get_if<FileError>(&result))
        return rejection(fileErrorText(path, *error));
    return {std::get<QByteArray>(std::move(result))};
}

CommandReply writeFile(const CommandCall& call)
{
    const auto* body = std::get_if<QList<QByteArray>>(&call.body);
    if (!body)
        return rejection(QStringLiteral("expected a binary body"));
    // A header that cannot be decoded is answered just like an absent one.
    const std::optional<QByteArray> header = call.header("x-path");
    const std::optional<QByteArray> path = header ? decodePathHeader(*header) : std::nullopt;
    if (!path)
        return rejection(QStringLiteral("missing x-path header"));
    const QString target = decodeUtf8Lossy(*path);
    // An empty path is refused before the save is tried.
    if (target.isEmpty())
        return rejection(QStringLiteral("x-path header names no file"));
    // The body's parts are passed on as a list, without joining them. A returned error means
    // failure, none means success.
    if (const auto error = saveWholeFile(target, *body))
        return rejection(fileErrorText(target, *error));
    return {nlohmann::json(nullptr)};
}

CommandReply startupPathReply(const QStringList& arguments)
{
    const std::optional<QString> path = startupPath(arguments);
    // Having no start-up file is a normal answer, JSON null, not a rejection.
    return {path ? nlohmann::json(path->toStdString()) : nlohmann::json(nullptr)};
}

} // namespace

void registerFileCommands(CommandChannel& channel, const QStringList& arguments)
{
    channel.registerCommand(QStringLiteral("read_file"), readFile);
    // A save stopped halfway would leave its temporary file behind and the project unsaved.
    channel.registerCommand(QStringLiteral("write_file"), writeFile,
                            CommandChannel::AtClose::Finish);
    // The lambda holds its own copy of the list, since it runs later, on the worker thread, when
    // the caller's list may be gone.
    channel.registerCommand(QStringLiteral("startup_path"), [arguments](const CommandCall&) {
        return startupPathReply(arguments);
    });
}

QString fileErrorText(const QString& path, const FileError& error)
{
    return path + QStringLiteral(": ") + error.description();
}
