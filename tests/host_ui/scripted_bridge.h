// A host bridge for start-up tests: it records what the UI asks, holds the version and start-up
// path answers until the test releases them, and answers the quit question as scripted. Test
// thread only.
#pragma once

#include "workspace/host_bridge.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ScriptedBridge final : public QObject, public HostBridge
{
    Q_OBJECT
public:
    QStringList asked;  // operations asked for, in order
    QStringList titles; // every window title set
    QStringList reads;
    QStringList errors;
    std::optional<QString> startupAnswer;
    bool quitAnswer = false;
    std::function<QCoro::Task<bool>()> closeGuard;

    QCoro::Task<QStringList> pickOpenPaths() override;
    QCoro::Task<std::optional<QString>> pickSavePath(QString defaultName) override;
    // Fails with "<path>: not found".
    QCoro::Task<QByteArray> readFile(QString path) override;
    QCoro::Task<> writeFile(QString path, QByteArray bytes) override;
    QCoro::Task<std::optional<QString>> startupPath() override;
    QCoro::Task<SaveAnswer> askSaveChanges(QString title) override;
    QCoro::Task<bool> confirmQuit() override;
    QCoro::Task<> showError(QString message) override;
    void setWindowTitle(const QString& title) override;
    void setWindowTheme(std::optional<WindowTheme> theme) override;
    // "1.0.0", once released.
    QCoro::Task<QString> appVersion() override;
    void openLink(const QString& url) override;
    void onCloseRequested(std::function<QCoro::Task<bool>()> guard) override;

signals:
    void versionReleased();
    void startupPathReleased();
};
