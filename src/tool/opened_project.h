// A project file opened for reading in parts: its header read alone (the content without the
// images' bytes and where each image's bytes are), then the bytes of one image at a time, so that a
// command reads only what it uses of a large file. Owned by the command that opened it; the header
// is read on the tool's main thread, images may be read by several threads at once.
#pragma once

#include "host/native_file.h"
#include "model/app_error.h"
#include "project/project_file.h"

#include <QByteArray>
#include <QString>

class OpenedProject final
{
public:
    // Opens the file and reads its header with the program's reader. Throws AppError
    // ("PATH: reason", with the program's own message where it has one).
    explicit OpenedProject(const QString& path);

    const QString& path() const { return m_path; }
    const ProjectIndex& index() const { return m_index; }
    // The stored bytes of image `image` (an index into the content's images). Throws AppError as
    // the constructor does; a file that no longer holds them is damaged.
    QByteArray imageBytes(qsizetype image) const;

private:
    QString m_path;
    ReadableFile m_file;
    ProjectIndex m_index;
};

// Runs `work`, naming the file in what it throws: an AppError "reason" becomes "PATH: reason".
template <typename Work> auto inFile(const QString& path, Work work)
{
    try {
        return work();
    } catch (const AppError& error) {
        throw AppError(path + QStringLiteral(": ") + error.message());
    }
}
