#include "project/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

void appendJsonString(QByteArray& out, const QString& text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (u < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', HEX[u >> 4], HEX[u & 15]};
                out.append(escape, sizeof escape);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void appendJsonNumber(QByteArray& out, double value)
{
    // JSON has no form for infinities or NaN; a coordinate that overflowed is written as 0 so the
    // file stays readable. Negative zero is written as 0, as other JSON writers do.
    if (!std::isfinite(value) || value == 0) {
        out.append('0');
        return;
    }
    // The shortest digits that read back to the same double, as d.ddde±x; they are then laid out
    // the way JavaScript writes a number, so a header reads the same as one a browser would write.
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    const char* const end = result.ptr;
    const char* const e = std::find(static_cast<const char*>(text), end, 'e');
    QByteArray digits;
    digits.reserve(e - text);
    for (const char* c = text; c != e; ++c) {
        if (*c != '.')
            digits.append(*c);
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);

    // `point` is where the decimal point falls after the digits' first place.
    const int count = int(digits.size());
    const int point = exponent + 1;
    if (value < 0)
        out.append('-');
    if (count <= point && point <= 21) {
        out.append(digits);
        out.append(point - count, '0');
    } else if (0 < point && point <= 21) {
        out.append(digits.left(point));
        out.append('.');
        out.append(digits.mid(point));
    } else if (-6 < point && point <= 0) {
        out.append("0.");
        out.append(-point, '0');
        out.append(digits);
    } else {
        out.append(digits.front());
        if (count > 1) {
            out.append('.');
            out.append(digits.mid(1));
        }
        out.append('e');
        out.append(exponent < 0 ? '-' : '+');
        out.append(QByteArray::number(std::abs(exponent)));
    }
}
