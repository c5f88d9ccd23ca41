// File-name rules shared by opening, importing and saving: extensions, MIME types, base names and
// stems. Pure functions; any thread. A path may use "/" or "\" as separator.
#pragma once

#include <QString>
#include <QStringList>

inline const QString PROJECT_EXT = QStringLiteral("olvarent");
// The image types the open dialog offers, in its order.
extern const QStringList IMAGE_EXTS;

// The text after the last "." lower-cased; the whole text lower-cased without a "."; the search
// does not stop at a separator.
QString extOf(const QString& path);
// The MIME type for the extension, or "application/octet-stream".
QString mimeFor(const QString& path);
// The text after the last separator.
QString baseName(const QString& path);
// baseName less its final extension, when that extension is not empty and holds no ".".
QString stem(const QString& path);
