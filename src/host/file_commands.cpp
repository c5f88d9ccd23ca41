/*
 * Turns calls on the command channel into file reads, saves and stamps, and the start-up path into
 * a reply. Each file handler first checks the body or headers it needs, then calls the file layer
 * and wraps its result as bytes, JSON or a rejection. Reading and stamping take a JSON body with a
 * path; writing takes raw bytes and carries its path and stamp in headers. The handlers keep no
 * state between calls and run on the channel's worker thread.
 */
#include "host/file_commands.h"

#include "host/command_line.h"
#include "host/native_stamp.h"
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

// A stamp on the wire: its text, or null.
nlohmann::json stampJson(const std::optional<FileStamp>& stamp)
{
    return stamp ? nlohmann::json(stamp->toText().toStdString()) : nlohmann::json(nullptr);
}

// The call's "path" member; none when the body is no object or the member no string.
std::optional<QString> pathArgument(const CommandCall& call)
{
    const auto* arguments = std::get_if<nlohmann::json>(&call.body);
    if (!arguments || !arguments->is_object())
        return std::nullopt;
    const auto found = arguments->find("path");
    if (found == arguments->end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

CommandReply readFile(const CommandCall& call)
{
    const std::optional<QString> argument = pathArgument(call);
    if (!argument)
        return argumentRejection(call, QStringLiteral("path"), QStringLiteral("a string"));
    const QString& path = *argument;
    // Cannot throw: pathArgument gives a value only when the body is a JSON object.
    const auto* arguments = &std::get<nlohmann::json>(call.body);
    // A project is mapped where the file can be leased; else, and for anything that fails, it is
    // read, which also gives the reason a file cannot be opened.
    const auto map = arguments->find("map");
    // The type is tested before get, which throws on a mismatch; a "map" that is not a boolean
    // counts as absent.
    if (map != arguments->end() && map->is_boolean() && map->get<bool>()) {
        if (std::optional<QByteArray> mapped = mapProjectFile(fileNameBytes(path)))
            return {std::move(*mapped)};
    }
    auto result = readWholeFile(path);
    if (const auto* error = std::get_if<FileError>(&result))
        return rejection(fileErrorText(path, *error));
    return {std::get<QByteArray>(std::move(result))};
}

// The shape of a successful reply depends on the x-stamp header: without it, null; with it, either
// the written stamp or a changed flag.
CommandReply writeFile(const CommandCall& call)
{
    const auto* body = std::get_if<QList<QByteArray>>(&call.body);
    if (!body)
        return rejection(QStringLiteral("expected a binary body"));
    const std::optional<QByteArray> header = call.header("x-path");
    const std::optional<QByteArray> path = header ? decodePathHeader(*header) : std::nullopt;
    if (!path)
        return rejection(QStringLiteral("missing x-path header"));
    const QString target = decodeUtf8Lossy(*path);
    if (target.isEmpty())
        return rejection(QStringLiteral("x-path header names no file"));
    const std::optional<QByteArray> stampHeader = call.header("x-stamp");
    if (!stampHeader) {
        if (const auto error = saveWholeFile(target, *body))
            return rejection(fileErrorText(target, *error));
        return {nlohmann::json(nullptr)};
    }
    // Stays empty for "any", so no earlier stamp is handed over, yet the reply keeps the same form
    // as for a stamped save.
    std::optional<FileStamp> expected;
    if (*stampHeader != "any") {
        expected = FileStamp::fromText(*stampHeader);
        if (!expected)
            return rejection(QStringLiteral("malformed x-stamp header"));
    }
    auto result = saveFileUnlessChanged(target, *body, expected);
    if (const auto* error = std::get_if<FileError>(&result))
        return rejection(fileErrorText(target, *error));
    const SaveOutcome& outcome = std::get<SaveOutcome>(result);
    // A changed file is a normal answer rather than a rejection, so the caller can tell it from a
    // failed write.
    if (outcome.changed)
        return {nlohmann::json{{"changed", true}}};
    return {nlohmann::json{{"stamp", stampJson(outcome.written)}}};
}

CommandReply fileStamp(const CommandCall& call)
{
    const std::optional<QString> path = pathArgument(call);
    if (!path)
        return argumentRejection(call, QStringLiteral("path"), QStringLiteral("a string"));
    return {stampJson(stampOfPath(*path))};
}

CommandReply startupPathReply(const QStringList& arguments)
{
    const std::optional<QString> path = startupPath(arguments);
    // An empty argument gives an empty string, not null; AppSession opens nothing for either.
    return {path ? nlohmann::json(path->toStdString()) : nlohmann::json(nullptr)};
}

} // namespace

void registerFileCommands(CommandChannel& channel, const QStringList& arguments)
{
    channel.registerCommand(QStringLiteral("read_file"), readFile);
    // A save stopped halfway would leave its temporary file behind and the project unsaved.
    channel.registerCommand(QStringLiteral("write_file"), writeFile,
                            CommandChannel::AtClose::Finish);
    channel.registerCommand(QStringLiteral("file_stamp"), fileStamp);
    // The list is copied into the handler, which outlives the temporary passed in at start-up and
    // runs on another thread.
    channel.registerCommand(QStringLiteral("startup_path"), [arguments](const CommandCall&) {
        return startupPathReply(arguments);
    });
}

QString fileErrorText(const QString& path, const FileError& error)
{
    return path + QStringLiteral(": ") + error.description();
}
