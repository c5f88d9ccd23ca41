// The commands of olvarent-tool, the program's second executable for scripts, backups and the
// file manager: how a command is described and run, and the dispatch from the command line.
// Plain values and free functions; the tool's main thread.
//
// Exit status: 0 on success; 1 on a failure, with one line on standard error naming the file and
// the reason (the program's own message texts where it has one); 2 on a wrong use.
#pragma once

#include "workspace/decode_budget.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

inline constexpr int TOOL_OK = 0;
inline constexpr int TOOL_FAILED = 1;
inline constexpr int TOOL_USAGE = 2;

// The memory a thumbnail's decodes take at once, on any number of cores: a file manager runs the
// tool on every project it shows, before anyone has looked at them. A thumbnail's images are
// decoded small; an image whose decode needs more is drawn as one that does not decode. The other
// commands decode within the window's limit, so that what the window opens they read, draw and
// verify too.
inline constexpr qint64 THUMBNAIL_DECODE_LIMIT = qint64(384) << 20;

// What a command prints, kept until it ends (then written to standard output and error), so that
// tests read it as it is.
struct ToolIo
{
    QByteArray out;
    QByteArray err;
};

// A wrong use of a command: printed with the command's usage; exit status 2.
class UsageError final : public std::exception
{
public:
    explicit UsageError(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "usage error"; }

private:
    QString m_message;
};

struct ToolCommand
{
    QString name;
    // "FILE [--json]": what follows the command's name.
    QString usage;
    // One line for the tool's own help.
    QString summary;
    // Paragraphs for the command's --help, after its usage.
    QString help;
    // Runs the command on its arguments (those after its name). Returns the exit status; a
    // failure that ends the command is thrown as AppError with its one line ("FILE: reason"), a
    // wrong use as UsageError.
    std::function<int(const QStringList& arguments, ToolIo& io)> run;
    // The limit of the process's decode budget while the command runs.
    qint64 decodeLimit = DecodeBudget::DEFAULT_LIMIT;
};

// Every command, in the order the tool's help lists them.
const QList<ToolCommand>& toolCommands();

// Runs the tool on its arguments (the program's name first).
int runTool(const QStringList& arguments, ToolIo& io);
