// The host's own file commands, read_file, write_file, file_stamp and startup_path. Stateless free
// functions; the commands run on the command channel's worker thread.
#pragma once

#include "host/command_channel.h"
#include "host/native_file.h"
#include "host/native_name.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Registers read_file, write_file, file_stamp and startup_path; startup_path answers from these
// arguments, the program's name first.
//
// Beyond the three commands every host has, the program keeps track of the file versions it read
// and wrote, so that it never replaces another program's save unasked:
// - file_stamp {"path": string} answers the FileStamp text of the file there, or null when it
//   names nothing; asked just before a read_file of the same path, since calls run in order, it
//   is never newer than the bytes read.
// - write_file with an "x-stamp" header answers {"stamp": text or null}, the version written,
//   in place of null. With a FileStamp text in the header nothing is replaced when the file is
//   another version by the time it would be, and the answer is {"changed": true}; "any" writes
//   whatever the file holds.
void registerFileCommands(CommandChannel& channel, const QStringList& arguments);

// "<path>: <description of the error>", the message of a failed file command.
QString fileErrorText(const QString& path, const FileError& error);
