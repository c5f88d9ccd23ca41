// Where a saved project file keeps the bytes of its images, read from its header alone, and whether
// a stretch of it holds given bytes. Free functions reading the file; the recovery worker thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>

// Asset id -> (position in the file, length) of each image the file's header lists within the
// file. Empty when the file cannot be read or is not a project file this program reads.
QHash<QString, std::pair<qint64, qint64>> savedFileImages(const QString& path);

// True when the file holds exactly `bytes` at `offset`. Reads in bounded pieces.
bool fileHoldsBytes(const QString& path, qint64 offset, const QByteArray& bytes);
