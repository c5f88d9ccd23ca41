// The FileStamp of a file as the operating system reports it: POSIX here, Win32 on Windows.
// Internal to the host's file commands; stateless free functions, used on the command worker
// thread.
#pragma once

#include "host/native_io.h"
#include "model/file_stamp.h"

#include <QString>

#include <optional>

// The file that path names, through every symbolic link; none when it names nothing, or nothing
// whose identity can be read.
std::optional<FileStamp> stampOfPath(const NativePath& path);
std::optional<FileStamp> stampOfPath(const QString& path);

// The file the handle is open on, as it is at this moment.
std::optional<FileStamp> stampOfHandle(NativeHandle file);
