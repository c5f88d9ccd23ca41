// Which project files the running programs have open. Each run lists its open projects' files in
// `open-projects` in its recovery run folder (`sessions/<run>/`, which goes with the run), written
// durably whenever a project opens, closes or is saved elsewhere; a project being opened is looked
// for in the lists of the other runs whose `sessions/<run>.lock` a live process holds, and the
// status bar says so when another run has it. One instance per workspace, made by the session; UI
// thread, with its disk work on a thread of its own.
#pragma once

#include "model/file_stamp.h"
#include "workspace/workspace.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <optional>

// One open project's file: its absolute path and, where known, the version the project read or
// wrote, whose device and file number tell the file also by another name or after a rename.
struct OpenFile final
{
    QString path;
    std::optional<FileStamp> stamp;

    friend bool operator==(const OpenFile&, const OpenFile&) = default;
};

// The list as stored: JSON, {"files": [{"path": ..., "stamp": ...}]}.
QByteArray encodeOpenFiles(const QList<OpenFile>& files);
// None of what is not such a list; entries without a text path are left out.
QList<OpenFile> decodeOpenFiles(const QByteArray& bytes);
// Whether both name the same file: the same absolute path, or the same device and file number.
bool sameFile(const OpenFile& a, const OpenFile& b);

// Whether a run other than the one in `ownRunFolder` whose program still runs lists the file.
// Blocks on the disk; any thread.
bool openInAnotherRun(const QString& sessionsFolder, const QString& ownRunFolder,
                      const OpenFile& file);

// Removes the list of a run whose program has gone, once another run has claimed its folder: the
// claim's lock is live, but the files listed are no longer open anywhere.
void forgetOpenFiles(const QString& runFolder);

class OpenProjects final : public QObject
{
    Q_OBJECT
public:
    // `runFolder` is this run's folder under the recovery folder's `sessions/`; empty when the run
    // keeps none, and then nothing is published or looked for.
    OpenProjects(Workspace& workspace, QString runFolder, QObject* parent = nullptr);
    // Waits for the disk work under way.
    ~OpenProjects() override;

private:
    void follow(Doc* doc);
    void schedule();
    void publish();
    QCoro::Task<> lookFor(QPointer<Doc> doc);

    Workspace& m_workspace;
    QString m_runFolder;
    QString m_sessions;
    QThreadPool m_disk;
    QTimer m_timer;
    QSet<const Doc*> m_followed;
    bool m_ended = false;
};
