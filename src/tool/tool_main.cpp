// Entry point of the olvarent-tool executable.
#include "host/command_line.h"
#include "tool/error_output.h"
#include "tool/tool_command.h"
#include "workspace/worker_count.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

const ErrorOutput* g_errors = nullptr;

// The tool's standard error is for its own lines, which scripts and file managers read: Qt's
// notes (the offscreen platform's remark on XDG_RUNTIME_DIR, a plugin's warning about a damaged
// image) are dropped. Critical and fatal messages still go through.
void keepQtQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    g_errors->write((qFormatLogMessage(type, context, message) + u'\n').toLocal8Bit());
}

} // namespace

int main(int argc, char** argv)
{
    // Kept until the process ends: Qt may still report while it shuts down.
    static const ErrorOutput errors;
    g_errors = &errors;
    qInstallMessageHandler(keepQtQuiet);
    // The tool draws boards into images and reads images, never to a screen: it needs no window
    // system and runs where there is none (a file manager's thumbnailer, a server, a script). The
    // platform a session names for its programs is not used: a thumbnailer runs in that
    // environment, often sandboxed away from the display, where Qt would end the process.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    applyWorkerCount();
    ToolIo io;
    const int status = runTool(processArguments(argc, argv), io);
    std::fwrite(io.out.constData(), 1, size_t(io.out.size()), stdout);
    std::fflush(stdout);
    errors.write(io.err);
    return status;
}
