#include "host/file_commands.h"

#include "host/command_line.h"

#include <optional>
#include <string>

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
    const auto found = arguments->find("path");
    if (found == arguments->end() || !found->is_string())
        return argumentRejection(call, member, QStringLiteral("a string"));

    const QString path = QString::fromStdString(found->get_ref<const std::string&>());
    auto result = readWholeFile(path);
    if (const auto* error = std::get_if<FileError>(&result))
        return rejection(fileErrorText(path, *error));
    return {std::get<QByteArray>(std::move(result))};
}

// Header values are printable ASCII or TAB; anything else means the caller did not encode the path.
bool isPlainHeaderValue(QByteArrayView value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126))
            return false;
    }
    return true;
}

CommandReply writeFile(const CommandCall& call)
{
    const auto* body = std::get_if<QList<QByteArray>>(&call.body);
    if (!body)
        return rejection(QStringLiteral("expected a binary body"));
    const std::optional<QByteArray> header = call.header("x-path");
    if (!header || !isPlainHeaderValue(*header))
        return rejection(QStringLiteral("missing x-path header"));
    const QString target = decodeUtf8Lossy(percentDecode(*header));
    if (target.isEmpty())
        return rejection(QStringLiteral("x-path header names no file"));
    if (const auto error = saveWholeFile(target, *body))
        return rejection(fileErrorText(target, *error));
    return {nlohmann::json(nullptr)};
}

CommandReply startupPathReply(const QStringList& arguments)
{
    const std::optional<QString> path = startupPath(arguments);
    return {path ? nlohmann::json(path->toStdString()) : nlohmann::json(nullptr)};
}

std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

// The byte that the two characters after a "%" stand for, if any.
std::optional<char> escapedByte(char first, char second)
{
    const std::optional<int> low = hexDigit(second);
    if (!low)
        return std::nullopt;
    if (first == '+')
        return static_cast<char>(*low);
    const std::optional<int> high = hexDigit(first);
    if (!high)
        return std::nullopt;
    return static_cast<char>(*high * 16 + *low);
}

} // namespace

void registerFileCommands(CommandChannel& channel, const QStringList& arguments)
{
    channel.registerCommand(QStringLiteral("read_file"), readFile);
    // A save stopped halfway would leave its temporary file behind and the project unsaved.
    channel.registerCommand(QStringLiteral("write_file"), writeFile,
                            CommandChannel::AtClose::Finish);
    channel.registerCommand(QStringLiteral("startup_path"), [arguments](const CommandCall&) {
        return startupPathReply(arguments);
    });
}

QByteArray percentDecode(QByteArrayView value)
{
    QByteArray decoded;
    decoded.reserve(value.size());
    qsizetype at = 0;
    while (at < value.size()) {
        if (value[at] == '%' && value.size() - at >= 3) {
            if (const std::optional<char> byte = escapedByte(value[at + 1], value[at + 2])) {
                decoded.append(*byte);
                at += 3;
                continue;
            }
        }
        decoded.append(value[at]);
        ++at;
    }
    return decoded;
}

QString fileErrorText(const QString& path, const FileError& error)
{
    return path + QStringLiteral(": ") + error.description();
}
