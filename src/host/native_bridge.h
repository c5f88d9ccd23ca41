// The program's host bridge: the dialogs and message boxes, the host's file commands over the
// command channel, the main window's title, frame theme and close request, the version and the
// link opener, and the window's modes for this run. Owned by the start-up code; UI thread.
#pragma once

#include "host/command_channel.h"
#include "host/link_opener.h"
#include "host/main_window.h"
#include "host/native_dialogs.h"
#include "host/native_window_modes.h"
#include "workspace/host_bridge.h"

class NativeBridge final : public HostBridge
{
public:
    NativeBridge(NativeDialogs& dialogs, const LinkOpener& opener, CommandChannel& channel,
                 MainWindow& window);

    QCoro::Task<QStringList> pickOpenPaths() override;
    QCoro::Task<std::optional<QString>> pickSavePath(QString defaultName) override;
    // read_file with the path as its one named argument; the reply is the file's raw bytes.
    QCoro::Task<QByteArray> readFile(QString path) override;
    // read_file with "map" set as well.
    QCoro::Task<QByteArray> readProjectFile(QString path) override;
    // write_file with the bytes as the raw body and the percent-encoded path in "x-path".
    QCoro::Task<> writeFile(QString path, QList<QByteArray> parts) override;
    // file_stamp with the path as its one named argument.
    QCoro::Task<std::optional<FileStamp>> fileStamp(QString path) override;
    // write_file with the expected version, or "any", in "x-stamp".
    QCoro::Task<CheckedWrite> writeFileUnlessChanged(QString path, QList<QByteArray> parts,
                                                     std::optional<FileStamp> expected) override;
    QCoro::Task<std::optional<QString>> startupPath() override;
    QCoro::Task<SaveAnswer> askSaveChanges(QString title) override;
    QCoro::Task<bool> confirmQuit() override;
    QCoro::Task<ReplaceAnswer> askReplaceChanged(QString title) override;
    QCoro::Task<RestoreAnswer> askRestore(int count) override;
    QCoro::Task<> showError(QString message) override;
    void setWindowTitle(const QString& title) override;
    void setWindowTheme(std::optional<WindowTheme> theme) override;
    QCoro::Task<QString> appVersion() override;
    // Only the maker's web site and pages under it; anything else is dropped.
    void openLink(const QString& url) override;
    void onCloseRequested(std::function<QCoro::Task<bool>()> guard) override;
    WindowModes* windowModes() override { return &m_modes; }

private:
    QCoro::Task<QByteArray> readThroughChannel(QString path, bool map);

    NativeDialogs& m_dialogs;
    const LinkOpener& m_opener;
    CommandChannel& m_channel;
    MainWindow& m_window;
    NativeWindowModes m_modes;
};
