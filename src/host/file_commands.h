// The host's own file commands, read_file, write_file and startup_path, and the decoding of the
// target path that write_file receives. Stateless free functions; the commands run on the command
// channel's worker thread.
#pragma once

#include "host/command_channel.h"
#include "host/native_file.h"
#include "host/native_name.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Registers read_file, write_file and startup_path; startup_path answers from these arguments,
// the program's name first.
void registerFileCommands(CommandChannel& channel, const QStringList& arguments);

// Decodes %XX escapes (hex digits in either case; "%+X" stands for the single digit X). A "%" that
// starts no escape is kept and scanning goes on right after it, so "%%41" gives "%A". A "+" stays.
QByteArray percentDecode(QByteArrayView value);

// "<path>: <description of the error>", the message of a failed file command.
QString fileErrorText(const QString& path, const FileError& error);
