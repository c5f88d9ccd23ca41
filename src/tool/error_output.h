// The tool's standard error, kept for the tool's own lines. Libraries the tool decodes through
// write there by themselves: libpng prints its errors with fprintf(stderr, ...) whenever its
// caller sets no error handler of its own, which Qt's PNG reader does not. Owned by the
// executable's main; main thread, set up before any other thread starts.
#pragma once

#include <QByteArray>

class ErrorOutput final
{
public:
    // From here on the process's standard error is the null device; what this object writes goes
    // to the standard error the process was started with.
    ErrorOutput();
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;

    void write(const QByteArray& bytes) const;

private:
    // The standard error the process was started with, open until the process ends (a checked
    // build reports leaks after main returns); -1 when it could not be kept, in which case
    // nothing was redirected and lines go to the standard error as it is.
    int m_fd = -1;
};
