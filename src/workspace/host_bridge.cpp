#include "workspace/host_bridge.h"

#include "workspace/paths.h"

QByteArray percentEncodePath(const QString& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : path.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || QByteArrayView("-_.!~*'()").contains(c);
        if (plain) {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(kHex[byte >> 4]);
            encoded.append(kHex[byte & 15]);
        }
    }
    return encoded;
}

QString withProjectExtension(const QString& path)
{
    return extOf(path) == PROJECT_EXT ? path : path + QLatin1Char('.') + PROJECT_EXT;
}

SaveAnswer saveAnswerFromButton(const QString& buttonText)
{
    if (buttonText == QLatin1String("Yes") || buttonText == QLatin1String("Save"))
        return SaveAnswer::Save;
    if (buttonText == QLatin1String("No") || buttonText == QLatin1String("Don't Save"))
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}
