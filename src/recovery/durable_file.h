// Files of the recovery folder written so that a crash or a power cut leaves either the old file or
// the new one, and the identity of a file on disk. Free functions; the recovery worker thread, and
// the UI thread for fileIdentity (one fstat, taken by the keeper when a project is opened or
// saved).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes the parts one after another as the file's whole content: a new temporary file beside it,
// flushed to disk, renamed over it, then the folder flushed. Throws AppError naming the file.
// Returns the number of bytes written.
qint64 writeDurably(const QString& path, const QList<QByteArray>& parts);

// Flushes a folder's entries (new, renamed and removed names) to disk. Does nothing where the
// system has no such step.
void syncFolder(const QString& folder);

// Renames a file over another (replacing it) in the same folder and flushes the folder. Throws
// AppError.
void renameDurably(const QString& from, const QString& to);

// What tells one version of a file from another without reading it: its device, inode, size and
// modification and status-change times to the nanosecond. Empty when the path names no regular
// file that can be read. Equal identities are a sign of unchanged bytes, never the proof of them.
QByteArray fileIdentity(const QString& path);
