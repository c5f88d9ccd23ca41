// An in-memory host for tests: a dictionary of files and their versions, scripted dialog and prompt
// answers, and a record of every error box shown. Writes can be held until the test releases them;
// project files can be mapped from the real disk instead, as the program's host maps them.
#pragma once

#include "model/app_error.h"
#include "project/mapped_file.h"
#include "workspace/host_bridge.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>

class FakeBridge final : public QObject, public HostBridge
{
    Q_OBJECT
public:
    QHash<QString, QByteArray> disk;
    QHash<QString, QString> failingWrites; // path -> the host's message
    QList<QStringList> openAnswers;
    QList<std::optional<QString>> saveAnswers;
    QList<SaveAnswer> saveChangesAnswers;
    QList<ReplaceAnswer> replaceAnswers;
    QStringList replaceQuestions; // the titles asked about, in order
    // The version of each file on `disk` that has one; every write through the bridge makes a new
    // one, as a save's rename does.
    QHash<QString, FileStamp> stamps;
    QStringList saveDialogProposals;
    QStringList saveChangesQuestions;
    QStringList errors;
    QStringList reads;
    QList<std::optional<WindowTheme>> windowThemes; // every setWindowTheme, in order
    QStringList openedLinks;
    QStringList titles; // every window title set, in order
    // The start-up questions and the close guard, in the order they were asked or registered.
    QStringList asked;
    std::optional<QString> startupAnswer;
    bool quitAnswer = false;
    RestoreAnswer restoreAnswer = RestoreAnswer::Later;
    std::function<QCoro::Task<bool>()> closeGuard;
    bool holdWrites = false;
    int writesWaiting = 0;
    // Project files are mapped from the real disk where they can be, else read from it.
    bool mapProjects = false;
    // Held answers wait for versionReleased() / startupPathReleased().
    bool holdVersion = false;
    bool holdStartupPath = false;
    // The window's modes, none unless a test gives some.
    WindowModes* modes = nullptr;

    QCoro::Task<QStringList> pickOpenPaths() override { co_return openAnswers.takeFirst(); }
    QCoro::Task<std::optional<QString>> pickSavePath(QString defaultName) override
    {
        saveDialogProposals.append(defaultName);
        co_return saveAnswers.takeFirst();
    }
    QCoro::Task<QByteArray> readFile(QString path) override
    {
        reads.append(path);
        if (!disk.contains(path))
            throw AppError(path + QStringLiteral(": No such file or directory (os error 2)"));
        co_return disk.value(path);
    }
    QCoro::Task<QByteArray> readProjectFile(QString path) override
    {
        if (!mapProjects)
            co_return co_await readFile(path);
        reads.append(path);
        if (std::optional<QByteArray> mapped = mapProjectFile(QFile::encodeName(path)))
            co_return *mapped;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(path + QStringLiteral(": cannot be read"));
        co_return file.readAll();
    }
    QCoro::Task<> writeFile(QString path, QList<QByteArray> parts) override
    {
        co_await writeFileUnlessChanged(std::move(path), std::move(parts), std::nullopt);
    }
    QCoro::Task<std::optional<FileStamp>> fileStamp(QString path) override
    {
        if (!stamps.contains(path))
            co_return std::nullopt;
        co_return stamps.value(path);
    }
    QCoro::Task<CheckedWrite> writeFileUnlessChanged(QString path, QList<QByteArray> parts,
                                                     std::optional<FileStamp> expected) override
    {
        if (holdWrites) {
            ++writesWaiting;
            co_await qCoro(this, &FakeBridge::writesReleased);
        }
        if (failingWrites.contains(path))
            throw AppError(failingWrites.value(path));
        // Compared after the wait, as the host compares once the file is written.
        if (expected && stamps.contains(path) && stamps.value(path) != *expected)
            co_return CheckedWrite{true, std::nullopt};
        const QByteArray bytes = parts.join();
        disk.insert(path, bytes);
        co_return CheckedWrite{false, newStamp(path, bytes.size())};
    }
    // Another program's save of the file.
    void changeOnDisk(const QString& path, const QByteArray& bytes)
    {
        disk.insert(path, bytes);
        newStamp(path, bytes.size());
    }
    QCoro::Task<std::optional<QString>> startupPath() override
    {
        asked.append(QStringLiteral("startupPath"));
        if (holdStartupPath)
            co_await qCoro(this, &FakeBridge::startupPathReleased);
        co_return startupAnswer;
    }
    QCoro::Task<SaveAnswer> askSaveChanges(QString title) override
    {
        saveChangesQuestions.append(title);
        co_return saveChangesAnswers.takeFirst();
    }
    QCoro::Task<ReplaceAnswer> askReplaceChanged(QString title) override
    {
        replaceQuestions.append(title);
        co_return replaceAnswers.takeFirst();
    }
    QCoro::Task<bool> confirmQuit() override
    {
        asked.append(QStringLiteral("confirmQuit"));
        co_return quitAnswer;
    }
    QCoro::Task<RestoreAnswer> askRestore(int count) override
    {
        asked.append(QStringLiteral("askRestore %1").arg(count));
        co_return restoreAnswer;
    }
    QCoro::Task<> showError(QString message) override
    {
        errors.append(message);
        co_return;
    }
    void setWindowTitle(const QString& title) override { titles.append(title); }
    void setWindowTheme(std::optional<WindowTheme> theme) override { windowThemes.append(theme); }
    QCoro::Task<QString> appVersion() override
    {
        asked.append(QStringLiteral("appVersion"));
        if (holdVersion)
            co_await qCoro(this, &FakeBridge::versionReleased);
        co_return QStringLiteral("1.0.0");
    }
    void openLink(const QString& url) override { openedLinks.append(url); }
    void onCloseRequested(std::function<QCoro::Task<bool>()> guard) override
    {
        asked.append(QStringLiteral("onCloseRequested"));
        closeGuard = std::move(guard);
    }
    WindowModes* windowModes() override { return modes; }

private:
    FileStamp newStamp(const QString& path, qint64 size)
    {
        const FileStamp stamp{1, ++m_lastInode, size, 0};
        stamps.insert(path, stamp);
        return stamp;
    }

    std::uint64_t m_lastInode = 0;

signals:
    void writesReleased();
    void versionReleased();
    void startupPathReleased();
};
