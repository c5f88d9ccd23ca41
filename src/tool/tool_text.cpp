/*
 * Prepares text and numbers for output: control characters become visible escapes, and numbers
 * take the form the JSON writer gives them.
 */
#include "tool/tool_text.h"

#include "project/json_writer.h"

QString printableText(const QString& text)
{
    QString printable;
    printable.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            printable += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            printable += c;
    }
    return printable;
}

QString plainNumber(double value)
{
    QByteArray text;
    appendJsonNumber(text, value);
    return QString::fromLatin1(text);
}
