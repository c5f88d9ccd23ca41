// Everything the program needs from outside its own surface: dialogs, the host's file commands,
// prompts, the window's title, theme, close request and modes, the version and opening a link. An
// abstract interface owned by the host (native implementation) or a test (fake); called on the UI
// thread. Operations that can fail throw AppError with the text the user is shown.
#pragma once

#include "model/file_stamp.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class WindowModes;

enum class SaveAnswer { Save, Discard, Cancel };
enum class WindowTheme { Light, Dark };
// The answer to the start-up question about copies of unsaved projects; Later when the box was
// closed without a choice.
enum class RestoreAnswer { Restore, Discard, Later };
// The answer to the question about a file another program changed since the project read or wrote
// it; Cancel also when the box was closed without a choice.
enum class ReplaceAnswer { Replace, SaveAs, Cancel };

// What a write that was told the file's expected version did.
struct CheckedWrite final
{
    // Nothing was written: the file is another version than the one expected.
    bool changed = false;
    // The version written; none where the host gave none.
    std::optional<FileStamp> stamp;
};

class HostBridge
{
public:
    virtual ~HostBridge() = default;

    // Paths chosen in the open dialog; empty when it was cancelled.
    virtual QCoro::Task<QStringList> pickOpenPaths() = 0;
    // A path ending in ".olvarent" (any case), or none when the dialog was cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(QString defaultName) = 0;
    virtual QCoro::Task<QByteArray> readFile(QString path) = 0;
    // A project file's bytes, which may be a read-only mapping of the file (project/mapped_file.h)
    // that lives as long as any copy of them; read as readFile does where no mapping is sound.
    virtual QCoro::Task<QByteArray> readProjectFile(QString path) { return readFile(path); }
    // Writes the parts one after another as the file's whole content.
    virtual QCoro::Task<> writeFile(QString path, QList<QByteArray> parts) = 0;
    // The version of the file at the path, none when it names nothing. Asked before a read, it is
    // never newer than the bytes the read gives.
    virtual QCoro::Task<std::optional<FileStamp>> fileStamp(QString path);
    // writeFile, except that with an expected version nothing is written when the file is, just
    // before it would be replaced, another version that exists.
    virtual QCoro::Task<CheckedWrite> writeFileUnlessChanged(QString path, QList<QByteArray> parts,
                                                             std::optional<FileStamp> expected);
    virtual QCoro::Task<std::optional<QString>> startupPath() = 0;
    virtual QCoro::Task<SaveAnswer> askSaveChanges(QString title) = 0;
    virtual QCoro::Task<bool> confirmQuit() = 0;
    // ""<title>" was changed by another program since it was opened. Replace it?"
    virtual QCoro::Task<ReplaceAnswer> askReplaceChanged(QString title) = 0;
    // "Olvarent closed before N project(s) were saved. Restore them?"
    virtual QCoro::Task<RestoreAnswer> askRestore(int count) = 0;
    virtual QCoro::Task<> showError(QString message) = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    // None follows the system's setting.
    virtual void setWindowTheme(std::optional<WindowTheme> theme) = 0;
    virtual QCoro::Task<QString> appVersion() = 0;
    virtual void openLink(const QString& url) = 0;
    // The guard runs on every request to close the window; true lets the window close.
    virtual void onCloseRequested(std::function<QCoro::Task<bool>()> guard) = 0;
    // The window's modes for this run (workspace/window_modes.h); none where there is no window
    // that has them.
    virtual WindowModes* windowModes() { return nullptr; }
};

// The save dialog's answer as a project path: unchanged when its extension is the project
// extension, else with ".olvarent" appended.
QString withProjectExtension(const QString& path);

// The save-changes box's answer by the text of the button that closed it.
SaveAnswer saveAnswerFromButton(const QString& buttonText);
