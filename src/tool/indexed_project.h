// A project file read for its header alone and then for single images' bytes at their places in
// the file, never as a whole, so that a large board costs only what a command looks at. Owned by
// the command that reads it; the tool's main thread.
#pragma once

#include "host/native_file.h"
#include "project/project_file.h"

#include <QByteArray>
#include <QString>

// Why a first part longer than HEADER_READ_LIMIT is not read.
QString headerTooLarge(qint64 headerSize);

class IndexedProject final
{
public:
    // Opens the file and reads its header; the title is the stored one. Throws AppError
    // "PATH: reason" with the program's own message where it has one, and for a header longer
    // than HEADER_READ_LIMIT.
    explicit IndexedProject(const QString& path);

    const QString& path() const { return m_path; }
    const ProjectIndex& index() const { return m_index; }
    const QList<StoredImage>& images() const { return m_index.content.images; }
    qint64 fileSize() const { return m_file.size(); }
    // How many of the file's bytes have been read so far.
    qint64 bytesRead() const { return m_file.bytesRead(); }

    // The stored bytes of images()[image], read from their place; those after `head`, which is
    // their start read before, are read onto it. Throws AppError as the constructor does, "The
    // project file is damaged." when the file ends before them.
    QByteArray imageBytes(qsizetype image, QByteArray head = {});
    // The first `count` of them (all of them when there are fewer), read as imageBytes reads.
    QByteArray imageHead(qsizetype image, qint64 count);

private:
    QByteArray read(qint64 position, qint64 count);

    QString m_path;
    PositionedFile m_file;
    ProjectIndex m_index;
};
