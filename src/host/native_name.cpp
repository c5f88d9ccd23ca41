#include "host/native_name.h"

namespace {

// Where the characters that stand for single bytes of a file name begin: byte b is U+10FE00 + b.
constexpr char32_t BYTE_CHARACTERS = 0x10FE00;
// In UTF-16 those characters are this high surrogate followed by a low one from 0xDE80 to 0xDEFF.
constexpr char16_t BYTE_HIGH_SURROGATE = 0xDBFF;
constexpr char16_t BYTE_LOW_SURROGATES = 0xDE00;

bool standsForAByte(char32_t codePoint)
{
    return codePoint >= BYTE_CHARACTERS + 0x80 && codePoint <= BYTE_CHARACTERS + 0xFF;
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

// Walks UTF-8: gives each well-formed sequence's code point to wellFormed, with its first byte and
// length, and each maximal ill-formed subpart to illFormed, with its first byte and length.
template <typename WellFormed, typename IllFormed>
void walkUtf8(QByteArrayView bytes, WellFormed wellFormed, IllFormed illFormed)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype start = at;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        ++at;
        if (lead < 0x80) {
            wellFormed(char32_t(lead), start, qsizetype(1));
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
            illFormed(start, qsizetype(1));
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
            wellFormed(codePoint, start, at - start);
        else
            illFormed(start, at - start);
    }
}

} // namespace

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    walkUtf8(
        bytes, [&](char32_t codePoint, qsizetype, qsizetype) { appendCodePoint(text, codePoint); },
        [&](qsizetype, qsizetype) { text.append(QChar(QChar::ReplacementCharacter)); });
    return text;
}

QString fileNameText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto eachByte = [&](qsizetype start, qsizetype length) {
        for (qsizetype i = start; i < start + length; ++i)
            appendCodePoint(text, BYTE_CHARACTERS + static_cast<unsigned char>(bytes[i]));
    };
    walkUtf8(
        bytes,
        [&](char32_t codePoint, qsizetype start, qsizetype length) {
            if (standsForAByte(codePoint))
                eachByte(start, length);
            else
                appendCodePoint(text, codePoint);
        },
        eachByte);
    return text;
}

QByteArray fileNameBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const bool byteCharacter = text[at] == QChar(BYTE_HIGH_SURROGATE) && at + 1 < text.size() &&
                                   text[at + 1].unicode() >= BYTE_LOW_SURROGATES + 0x80 &&
                                   text[at + 1].unicode() <= BYTE_LOW_SURROGATES + 0xFF;
        if (!byteCharacter) {
            ++at;
            continue;
        }
        // Everything else is UTF-8 as Qt makes it, so that such names reach the files Qt names.
        bytes.append(text.sliced(runStart, at - runStart).toUtf8());
        bytes.append(static_cast<char>(text[at + 1].unicode() - BYTE_LOW_SURROGATES));
        at += 2;
        runStart = at;
    }
    bytes.append(text.sliced(runStart).toUtf8());
    return bytes;
}
