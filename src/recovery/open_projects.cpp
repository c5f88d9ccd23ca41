#include "recovery/open_projects.h"

#include "model/app_error.h"
#include "recovery/durable_file.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString LIST_NAME = u"open-projects"_s;
const QString LOCK_SUFFIX = u".lock"_s;
// A run lists what one person has open: far less than this.
constexpr qint64 LONGEST_LIST = 4 * 1024 * 1024;

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef _WIN32
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// As the recovery store judges a run: its lock counts for as long as its process runs. A lock
// taken on another machine sharing this folder cannot be judged and counts as live.
bool runIsLive(const QString& lockPath)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &application))
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return processRuns(pid);
}

QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > LONGEST_LIST)
        return {};
    return file.read(LONGEST_LIST);
}

OpenFile openFileOf(const Doc& doc)
{
    return OpenFile{QFileInfo(doc.filePath()).absoluteFilePath(), doc.fileStamp()};
}

} // namespace

QByteArray encodeOpenFiles(const QList<OpenFile>& files)
{
    QJsonArray list;
    for (const OpenFile& file : files) {
        QJsonObject entry{{u"path"_s, file.path}};
        if (file.stamp)
            entry.insert(u"stamp"_s, QString::fromLatin1(file.stamp->toText()));
        list.append(entry);
    }
    return QJsonDocument(QJsonObject{{u"files"_s, list}}).toJson(QJsonDocument::Compact);
}

QList<OpenFile> decodeOpenFiles(const QByteArray& bytes)
{
    QList<OpenFile> files;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    for (const QJsonValue& value : document.object().value(u"files"_s).toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue path = entry.value(u"path"_s);
        if (!path.isString())
            continue;
        files.append(OpenFile{path.toString(),
                              FileStamp::fromText(entry.value(u"stamp"_s).toString().toLatin1())});
    }
    return files;
}

bool sameFile(const OpenFile& a, const OpenFile& b)
{
    if (a.path == b.path)
        return true;
    return a.stamp && b.stamp && a.stamp->device == b.stamp->device &&
           a.stamp->inode == b.stamp->inode;
}

bool openInAnotherRun(const QString& sessionsFolder, const QString& ownRunFolder,
                      const OpenFile& file)
{
    const QDir sessions(sessionsFolder);
    const QString ownLock = QFileInfo(ownRunFolder).fileName() + LOCK_SUFFIX;
    for (const QString& lock : sessions.entryList({u"*"_s + LOCK_SUFFIX}, QDir::Files)) {
        if (lock == ownLock || !runIsLive(sessions.filePath(lock)))
            continue;
        const QString run = lock.chopped(LOCK_SUFFIX.size());
        const QList<OpenFile> listed =
            decodeOpenFiles(readBounded(sessions.filePath(run + u'/' + LIST_NAME)));
        if (std::any_of(listed.cbegin(), listed.cend(),
                        [&](const OpenFile& other) { return sameFile(other, file); }))
            return true;
    }
    return false;
}

void forgetOpenFiles(const QString& runFolder)
{
    QFile::remove(runFolder + u'/' + LIST_NAME);
}

OpenProjects::OpenProjects(Workspace& workspace, QString runFolder, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_runFolder(std::move(runFolder)),
      m_sessions(QFileInfo(m_runFolder).absolutePath())
{
    if (m_runFolder.isEmpty())
        return;
    // One thread: the lists written never overtake one another, and a lookup reads after them.
    m_disk.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    // Changes that come together (a project replacing the blank one) make one list.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &OpenProjects::publish);
    connect(&workspace, &Workspace::docsChanged, this, [this](const QList<Doc*>& docs) {
        for (Doc* doc : docs)
            follow(doc);
        schedule();
    });
    connect(&workspace, &Workspace::projectFileOpened, this,
            [this](Doc* doc) { lookFor(QPointer<Doc>(doc)); });
    // The run's folder goes once the event loop is over; nothing is written into it after.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        m_ended = true;
        m_timer.stop();
        m_disk.waitForDone();
    });
    for (Doc* doc : workspace.docs())
        follow(doc);
}

OpenProjects::~OpenProjects()
{
    m_disk.waitForDone();
}

void OpenProjects::follow(Doc* doc)
{
    if (m_followed.contains(doc))
        return;
    m_followed.insert(doc);
    connect(doc, &QObject::destroyed, this, [this, doc] { m_followed.remove(doc); });
    connect(doc, &Doc::filePathChanged, this, &OpenProjects::schedule);
    connect(doc, &Doc::fileStampChanged, this, &OpenProjects::schedule);
}

void OpenProjects::schedule()
{
    if (!m_ended)
        m_timer.start();
}

void OpenProjects::publish()
{
    QList<OpenFile> files;
    for (const Doc* doc : m_workspace.docs()) {
        if (!doc->filePath().isEmpty())
            files.append(openFileOf(*doc));
    }
    const QString path = m_runFolder + u'/' + LIST_NAME;
    // Not waited for: the next list, or the lookup after it, runs only once this one is written.
    [[maybe_unused]] const QFuture<void> written =
        QtConcurrent::run(&m_disk, [path, bytes = encodeOpenFiles(files)] {
            try {
                writeDurably(path, {bytes});
            } catch (const AppError& error) {
                // Other programs are then not told of this one's files; nothing of the user's is
                // lost.
                qWarning("list of open projects not written: %s", qUtf8Printable(error.message()));
            }
        });
}

QCoro::Task<> OpenProjects::lookFor(QPointer<Doc> doc)
{
    if (m_ended)
        co_return;
    const OpenFile file = openFileOf(*doc);
    // Built apart from the co_await: g++ 12 destroys a temporary made inside one twice.
    auto look = [sessions = m_sessions, run = m_runFolder, file] {
        return openInAnotherRun(sessions, run, file);
    };
    QFuture<bool> looking = QtConcurrent::run(&m_disk, std::move(look));
    const bool elsewhere = co_await looking;
    if (elsewhere && doc && m_workspace.docs().contains(doc.data()))
        m_workspace.flash(u"\""_s + doc->title() +
                          u"\" is also open in another Olvarent window."_s);
}
