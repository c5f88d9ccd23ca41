// What the tests of render and thumbnail share: small project files written by the program's own
// writer into a temporary folder, the tool run in this process, and image bytes. Test thread.
#pragma once

#include "model/doc.h"
#include "project/project_file.h"
#include "tool/tool_command.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
};

inline ToolRun runToolWith(const QStringList& arguments)
{
    ToolIo io;
    const int status = runTool(QStringList{QStringLiteral("olvarent-tool")} + arguments, io);
    return {status, QString::fromUtf8(io.out), QString::fromUtf8(io.err)};
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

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

inline QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A temporary folder for project files and pictures.
struct ToolFiles
{
    QTemporaryDir folder;

    QString path(const QString& name) const { return folder.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // The project file of a document as the program saves it.
    QString save(const QString& name, const Doc& doc) const
    {
        return write(name, encodeProject(doc));
    }
};

// Adds an image to a document and gives the asset's id.
inline QString addImage(Doc& doc, const QByteArray& bytes, const QString& type, QSize size)
{
    const Asset asset = makeAsset({bytes, type}, size.width(), size.height());
    doc.addAsset(asset);
    return asset.id();
}
