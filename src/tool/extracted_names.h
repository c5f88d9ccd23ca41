// The file names that extract gives a project's images: the image's id made safe as one file name
// in the folder, and the extension of its MIME type. Pure functions; the tool's main thread.
#pragma once

#include "project/project_file.h"

#include <QString>
#include <QStringList>

// The extension for a MIME type, without the dot: the program's own image types first, then the
// system's MIME database, else "bin".
QString extensionForMime(const QString& mime);

// One name per image, in order. An id comes from the file and may hold anything: every character
// but ASCII letters, digits, "-", "_" and inner dots becomes "_", so a name never holds a
// separator, never starts with a dot (no hidden file, no "." or ".."), and is at most 100
// characters before its extension. Names that would be equal, letter case aside, get "-2", "-3"
// and so on, so no image overwrites another even where the file system ignores case.
QStringList extractedNames(const QList<StoredImage>& images);
