#include "host/app_startup.h"

#include "app_identity.h"
#include "host/app_session.h"
#include "host/command_channel.h"
#include "host/command_line.h"
#include "host/file_commands.h"
#include "host/first_frame_probe.h"
#include "host/guarded_application.h"
#include "host/link_opener.h"
#include "host/main_window.h"
#include "host/native_bridge.h"
#include "host/native_dialogs.h"
#include "ui/board/image_cache.h"
#include "ui/shell/app_root.h"
#include "ui/shell/theme.h"
#include "workspace/worker_count.h"

#include <QApplication>
#include <QDate>
#include <QScopeGuard>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

QtMessageHandler g_passOn = nullptr;

void trapFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        g_passOn(type, context, message);
        return;
    }
    reportStartupFailure(message);
    // Qt would abort after this handler returns; the process ends here with a plain failure
    // status instead, without running destructors over a half-built application.
    std::_Exit(EXIT_FAILURE);
}

QString helpText()
{
    return QStringLiteral(
               "Usage: olvarent [FILE]\n"
               "%1\n\n"
               "Opens FILE at start: a project file (.olvarent) in a tab of its own, or an image\n"
               "placed on the new project. Without FILE the program starts with an empty\n"
               "project. Other arguments that begin with \"-\" are ignored.\n\n"
               "Options:\n"
               "  -h, --help  show this help and exit\n"
               "  --version   show the version and exit\n\n"
               "olvarent-tool reads, checks, takes apart and draws project files from the\n"
               "command line.\n")
        .arg(QString::fromUtf8(APP_DESCRIPTION));
}

} // namespace

std::optional<QString> commandLineAnswer(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return helpText();
        if (argument == QLatin1String("--version"))
            return QString::fromUtf8(APP_PRODUCT_NAME) + QLatin1Char(' ') +
                   QString::fromUtf8(APP_VERSION) + QLatin1Char('\n');
    }
    return std::nullopt;
}

QString desktopFileName(QStringView platform, const QString& identifier)
{
    const QLatin1String suffix(".desktop");
    if (platform.startsWith(u"wayland") && identifier.endsWith(suffix))
        return identifier + suffix;
    return identifier;
}

int reportStartupFailure(const QString& details)
{
    std::fprintf(stderr, "error while running %s: %s\n", APP_PRODUCT_NAME,
                 details.toLocal8Bit().constData());
    std::fflush(stderr);
    return EXIT_FAILURE;
}

StartupFailureTrap::StartupFailureTrap() : m_previous(qInstallMessageHandler(trapFatal))
{
    g_passOn = m_previous;
}

StartupFailureTrap::~StartupFailureTrap()
{
    qInstallMessageHandler(m_previous);
}

int runOlvarent(int& argc, char** argv)
{
    if (const std::optional<QString> answer = commandLineAnswer(processArguments(argc, argv))) {
        const QByteArray text = answer->toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return EXIT_SUCCESS;
    }
    try {
        std::optional<StartupFailureTrap> trap(std::in_place);
        GuardedApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromUtf8(APP_PRODUCT_NAME));
        QApplication::setApplicationVersion(QString::fromUtf8(APP_VERSION));
        QApplication::setOrganizationName(QString::fromUtf8(APP_COMPANY_NAME));
        QGuiApplication::setDesktopFileName(
            desktopFileName(QGuiApplication::platformName(), QString::fromUtf8(APP_IDENTIFIER)));
        // Before any background work is started on the global pool.
        applyWorkerCount();

        // The host: dialogs, link opening, then the file commands; every launch is a process and
        // window of its own, so nothing here looks for a running instance.
        NativeDialogs dialogs;
        const LinkOpener opener(QString::fromUtf8(APP_WEBSITE));
        CommandChannel channel;
        registerFileCommands(channel, processArguments(argc, argv));

        // Decoded pixels outlive the board that draws them and the projects that own the images.
        ImageCache images;
        MainWindow window;
        dialogs.setWindow(&window);
        NativeBridge bridge(dialogs, opener, channel, window);
        // From here on a failure inside an event handler is shown in the error box and the
        // program goes on; the report is withdrawn before the bridge it shows through is gone.
        app.setReport([&bridge](QString message) { return bridge.showError(std::move(message)); });
        const auto withdrawReport = qScopeGuard([&app] { app.setReport({}); });

        // The UI: the theme is applied before anything else, then "Project 1" and the questions
        // to the host, then the views.
        Theme theme(bridge);
        AppSession session(bridge, RecoveryKeeper::defaultFolder());
        auto* root =
            new AppRoot(session.workspace(), bridge, theme, images, QDate::currentDate().year());
        // The host may have answered already, or answer later.
        root->setVersion(session.version());
        QObject::connect(&session, &AppSession::versionChanged, root, &AppRoot::setVersion);
        window.setContent(root);
        std::optional<FirstFrameProbe> probe;
        if (qEnvironmentVariableIsSet(EXIT_AFTER_FIRST_FRAME)) {
            probe.emplace(window, [](qint64 nanoseconds) {
                std::printf("first frame %lld\n", static_cast<long long>(nanoseconds));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        window.showAndActivate();

        trap.reset();
        const int status = QApplication::exec();
        // The event loop ends through the close guard, which lets the window close only when no
        // project is modified or the user chose to quit without saving: nothing is left to keep.
        // A crash or a kill never gets here, and the copies stay for the next start.
        session.recovery()->endCleanly();
        return status;
    } catch (const std::exception& error) {
        return reportStartupFailure(QString::fromUtf8(error.what()));
    }
}
