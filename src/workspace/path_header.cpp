/*
 * Turns a path into plain ASCII and back, byte by byte. The encoder works on UTF-8 bytes and
 * escapes whatever is not on its short plain list, so its output passes the check that
 * decodePathHeader makes before it calls percentDecode. Decoding itself does not fail: text that
 * forms no escape is copied through.
 */
#include "workspace/path_header.h"

namespace {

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
    // Both escape forms need this digit, so "%+G" is no escape either.
    const std::optional<int> low = hexDigit(second);
    if (!low)
        return std::nullopt;
    if (first == '+')
        return static_cast<char>(*low);
    const std::optional<int> high = hexDigit(first);
    if (!high)
        return std::nullopt;
    // For "C3" this is 12 * 16 + 3 = 195.
    return static_cast<char>(*high * 16 + *low);
}

bool isPlainHeaderValue(QByteArrayView value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126))
            return false;
    }
    return true;
}

} // namespace

QByteArray percentEncodePath(const QString& path)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : path.toUtf8()) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 too.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || QByteArrayView("-_.!~*'()").contains(c);
        if (plain) {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(HEX[byte >> 4]);
            encoded.append(HEX[byte & 15]);
        }
    }
    return encoded;
}

QByteArray percentDecode(QByteArrayView value)
{
    QByteArray decoded;
    decoded.reserve(value.size());
    qsizetype at = 0;
    while (at < value.size()) {
        // An escape needs three bytes, so a "%4" at the end is kept as it stands.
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

std::optional<QByteArray> decodePathHeader(QByteArrayView value)
{
    if (!isPlainHeaderValue(value))
        return std::nullopt;
    return percentDecode(value);
}
