// Reading a file that is meant to be an image, for pack: whole when its first bytes are those of a
// format Qt reads, otherwise only those first bytes, so that a large file of another kind (a
// video, an archive) in a packed folder costs no more than them. A plain result and a free
// function; the tool's main thread.
#pragma once

#include <QByteArray>
#include <QString>

struct ImageFile
{
    // The whole file; empty on a failure.
    QByteArray bytes;
    // Why the file is left out (a system error, or the message a decode of it gives); empty
    // when it was read.
    QString failure;
    // How many of the file's bytes were read.
    qint64 bytesRead = 0;
};

ImageFile readImageFile(const QString& path);
