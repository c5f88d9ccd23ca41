// The host's own file commands, read_file, write_file and startup_path. Stateless free functions; the commands run on the command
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

// "<path>: <description of the error>", the message of a failed file command.
QString fileErrorText(const QString& path, const FileError& error);
