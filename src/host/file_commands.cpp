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
    // An empty target would put the temporary file in the current folder under the name ".tmp".
    if (target.isEmpty())
        return rejection(QStringLiteral("x-path header names no file"));

    // The temporary file sits beside the target, on its volume, so that the rename is one step.
    const QString temporary = target + QStringLiteral(".tmp");
    if (const auto error = writeWholeFile(temporary, *body)) {
        // A partly written temporary file is of no use to anyone and would linger beside the
        // target.
        removeFile(temporary);
        return rejection(fileErrorText(target, *error));
    }
    if (const auto error = replaceFile(temporary, target)) {
        removeFile(temporary);
        return rejection(fileErrorText(target, *error));
    }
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

void appendCodePoint(QString& text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(static_cast<char16_t>(codePoint)));
    }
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

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const QChar replacement(QChar::ReplacementCharacter);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        ++at;
        if (lead < 0x80) {
            text.append(QChar(char16_t(lead)));
            continue;
        }
        // The well-formed sequences of the Unicode Standard (table 3-7): the lead byte fixes how
        // many continuation bytes follow and narrows the range of the first of them, which keeps
        // out overlong forms, surrogates and values above U+10FFFF.
        int continuations = 0;
        char32_t codePoint = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            codePoint = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            codePoint = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            text.append(replacement);
            continue;
        }
        // A sequence cut short is one maximal subpart: it ends before the first byte that does
        // not fit, and decoding resumes at that byte.
        bool complete = true;
        for (int i = 0; i < continuations; ++i) {
            if (at == bytes.size()) {
                complete = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[at]);
            if (next < low || next > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++at;
            low = 0x80;
            high = 0xBF;
        }
        if (complete)
            appendCodePoint(text, codePoint);
        else
            text.append(replacement);
    }
    return text;
}

QString fileErrorText(const QString& path, const FileError& error)
{
    return path + QStringLiteral(": ") + error.description();
}
