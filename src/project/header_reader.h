// The JSON header of a project file read in one pass, straight into items and stored images,
// without a document tree in between: a header of a million items would otherwise take several
// times its own size and most of its reading time in short-lived nodes. Used by the project
// reader only; any thread.
#pragma once

#include "project/project_file.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the header holds, every member checked as the reader requires.
struct HeaderContent
{
    QString title; // the stored title; empty when there is none
    std::optional<View> view;
    // The items whose asset is stored, in file order.
    ItemList items;
    // One per distinct id, the last record of an id winning, in file order of their first record;
    // each image's bytes left empty.
    QList<StoredImage> images;
    // Where each image's bytes are, in the same order.
    QList<ByteRange> places;
    // The position of each image id in `images`.
    QHash<QString, qsizetype> imageIndex;
};

// Reads the JSON text [begin, end) of a file of `fileSize` bytes whose images start at
// `dataStart`. A text that is not JSON, or JSON that is not a project header, throws
// AppError("The project file is damaged.").
HeaderContent readHeaderJson(const char* begin, const char* end, qint64 dataStart,
                             qsizetype fileSize);
