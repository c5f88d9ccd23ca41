/*
 * Plays the host with coroutines that either record the call and answer, wait for a signal from
 * the test, or throw. A throw marks a request that does not belong in start-up, except in
 * readFile, where it is the scripted answer. The exception is kept in the task and reaches whoever
 * awaits it.
 */
#include "host_ui/scripted_bridge.h"

#include "model/app_error.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

using namespace Qt::StringLiterals;

QCoro::Task<QStringList> ScriptedBridge::pickOpenPaths()
{
    throw std::logic_error("no open dialog at start-up");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of travelling in the task.
    co_return {};
}

QCoro::Task<std::optional<QString>> ScriptedBridge::pickSavePath(QString)
{
    throw std::logic_error("no save dialog at start-up");
    co_return std::nullopt;
}

QCoro::Task<QByteArray> ScriptedBridge::readFile(QString path)
{
    reads.append(path);
    throw AppError(path + u": not found"_s);
    co_return {};
}

QCoro::Task<> ScriptedBridge::writeFile(QString, QByteArray)
{
    throw std::logic_error("nothing is written at start-up");
    co_return;
}

QCoro::Task<std::optional<QString>> ScriptedBridge::startupPath()
{
    asked.append(u"startupPath"_s);
    // The request is recorded before this wait, so a test can see it while it is unanswered. The
    // answer is read only after the signal and may be set until then.
    co_await qCoro(this, &ScriptedBridge::startupPathReleased);
    co_return startupAnswer;
}

QCoro::Task<SaveAnswer> ScriptedBridge::askSaveChanges(QString)
{
    throw std::logic_error("closing the window never asks project by project");
    co_return SaveAnswer::Cancel;
}

QCoro::Task<bool> ScriptedBridge::confirmQuit()
{
    asked.append(u"confirmQuit"_s);
    co_return quitAnswer;
}

QCoro::Task<> ScriptedBridge::showError(QString message)
{
    errors.append(message);
    co_return;
}

void ScriptedBridge::setWindowTitle(const QString& title)
{
    titles.append(title);
}

void ScriptedBridge::setWindowTheme(std::optional<WindowTheme>) {}

QCoro::Task<QString> ScriptedBridge::appVersion()
{
    asked.append(u"appVersion"_s);
    co_await qCoro(this, &ScriptedBridge::versionReleased);
    co_return u"1.0.0"_s;
}

void ScriptedBridge::openLink(const QString&) {}

void ScriptedBridge::onCloseRequested(std::function<QCoro::Task<bool>()> guard)
{
    asked.append(u"onCloseRequested"_s);
    closeGuard = std::move(guard);
}
