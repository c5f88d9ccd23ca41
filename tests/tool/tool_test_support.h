// What the tool's tests share: a folder of their own, running the tool on arguments as its main
// does, project files built byte by byte or from a snapshot, and images encoded by Qt. The test
// thread only.
#pragma once

#include "model/asset.h"
#include "project/project_file.h"
#include "tool/tool_command.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.left(400).toStdString() << (bytes.size() > 400 ? "...\"" : "\"");
}

// For the notes that checks add to their failure messages.
inline std::ostream& operator<<(std::ostream& out, const QByteArray& bytes)
{
    return out << bytes.toStdString();
}

struct ToolRun
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// A project file with the header JSON as given and the data after it.
inline QByteArray projectBytes(const QByteArray& json, const QByteArray& data = {},
                               quint32 version = FORMAT_VERSION)
{
    return PROJECT_MAGIC + littleEndian32(version) + littleEndian32(quint32(json.size())) + json +
           data;
}

inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

inline QByteArray solidImage(int width, int height, QColor colour, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encodedImage(image, format);
}

// A snapshot whose assets are given as they are (none left out), with no display handles.
inline QByteArray projectOf(const QString& title, const ItemList& items, const QList<Asset>& assets)
{
    return encodeProject(ProjectSnapshot{title, View{}, items, assets});
}

inline Asset storedAsset(const QString& id, const QByteArray& bytes, const QString& mime,
                         double width, double height)
{
    return Asset(id, Blob{bytes, mime}, DisplayHandle{}, width, height);
}

class ToolTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString put(const QString& name, const QByteArray& bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << name.toStdString();
        EXPECT_EQ(out.write(bytes), bytes.size());
        return file;
    }

    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return in.readAll();
    }

    // Every name under the folder, hidden ones and those in subfolders included, sorted.
    static QStringList namesUnder(const QString& folder)
    {
        QStringList names;
        const QDir root(folder);
        for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
            names.append(entry.fileName());
            if (entry.isDir() && !entry.isSymLink()) {
                for (const QString& inner : namesUnder(entry.filePath()))
                    names.append(entry.fileName() + QLatin1Char('/') + inner);
            }
        }
        names.sort();
        return names;
    }

    static ToolRun run(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("olvarent-tool"));
        ToolIo io;
        ToolRun result;
        result.status = runTool(arguments, io);
        result.out = io.out;
        result.err = io.err;
        return result;
    }

    QTemporaryDir m_dir;
};
