// The program's dialogs and message boxes: the open and save dialogs, the save-changes and quit
// questions, the question about a file another program changed, the question about copies of
// unsaved projects and the error box. Owned by the start-up code; UI thread. Each one is modal to
// the window once it is set, and none of them blocks the event loop while it waits for the user.
#pragma once

#include "workspace/host_bridge.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class NativeDialogs final
{
public:
    // The window the dialogs belong to; they are centred on it and keep it from input.
    void setWindow(QWidget* window);

    // Several existing files, with the filters "Projects and images", "Olvarent project" and
    // "Images"; empty when cancelled.
    QCoro::Task<QStringList> pickOpenPaths();
    // Proposes the name, with the one filter "Olvarent project"; the chosen path with the project
    // extension, or none when cancelled. Replacing an existing file is always asked about first.
    QCoro::Task<std::optional<QString>> pickSavePath(QString defaultName);
    // "Save" (the default), "Don't Save" or "Cancel"; Escape, or a box closed without a button,
    // is a cancel.
    QCoro::Task<SaveAnswer> askSaveChanges(QString title);
    // True exactly when the user chose "Quit"; "Cancel" is the default and Escape's answer.
    QCoro::Task<bool> confirmQuit();
    // "Replace", "Save As…" or "Cancel", the default and Escape's answer; a box closed without a
    // button is a cancel.
    QCoro::Task<ReplaceAnswer> askReplaceChanged(QString title);
    // "Restore" (the default) or "Discard"; a box closed without a button, as by Escape, is Later.
    QCoro::Task<RestoreAnswer> askRestore(int count);
    // Finishes when the user has dismissed the box.
    QCoro::Task<> showError(QString message);

private:
    // "<name> already exists. Do you want to replace it?"; true for "Yes".
    QCoro::Task<bool> confirmReplace(QString path);

    QPointer<QWidget> m_window;
};
