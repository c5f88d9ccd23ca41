// What the tests of render and thumbnail add to the tool's test support: boards built as documents
// and saved by the program's own writer, and pictures whose pixels all differ. Test thread.
#pragma once

#include "model/doc.h"
#include "tool/tool_test_support.h"

#include <QImage>

// A picture whose every pixel differs from its neighbours', so that a picture drawn from another
// level, moved or cut by a wrong amount shows.
inline QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 3) % 256));
    }
    return image;
}

// Adds an image to a document and gives the asset's id.
inline QString addImage(Doc& doc, const QByteArray& bytes, const QString& type, QSize size)
{
    const Asset asset = makeAsset({bytes, type}, size.width(), size.height());
    doc.addAsset(asset);
    return asset.id();
}

// The tool's wrong-use message for a command.
inline QByteArray usageError(const QString& command, const QString& message)
{
    return ("olvarent-tool: " + message + "\nTry 'olvarent-tool " + command +
            " --help' for more information.\n")
        .toUtf8();
}

// The tool's failure line for a file.
inline QByteArray failure(const QString& file, const QString& message)
{
    return ("olvarent-tool: " + file + ": " + message + "\n").toUtf8();
}
