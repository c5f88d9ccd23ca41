/*
 * Carries out what the UI asks of the host by passing each request to the dialogs, the window, the
 * link opener or the command channel. The file requests and the start-up path share one course:
 * build a CommandCall, await the channel's reply, turn a rejection into an AppError, then check
 * the kind of value before using it. Dialog requests hand back the dialogs' own task unchanged.
 * The bridge holds references to the objects it is given, so they must outlive it and every task
 * still running.
 */
#include "host/native_bridge.h"

#include "app_identity.h"
#include "host/frame_theme.h"
#include "model/app_error.h"
#include "workspace/path_header.h"

#include <QCoro/QCoroFuture>
#include <QSystemTrayIcon>

#include <optional>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using ReplyValue = decltype(CommandReply::value);

// The reply's value; a rejection becomes the failure the user is shown, with the host's text.
ReplyValue* accepted(CommandReply& reply)
{
    // The pointer returned leads into the caller's reply, so the reply must stay alive, as a local
    // of the coroutine, while the value is used.
    if (const auto* rejection = std::get_if<CommandRejection>(&reply.value))
        throw AppError(rejection->message);
    return &reply.value;
}

AppError unexpectedReply(const QString& command)
{
    return AppError(u"The host gave an unexpected answer to "_s + command + u'.');
}

// The text of a reply that is a string, or nothing for a null one; any other reply is unexpected.
std::optional<std::string> stringOrNull(CommandReply& reply, const QString& command)
{
    // A reply of raw bytes makes this pointer null, hence the test before each use. JSON null
    // gives nothing, "a" gives the text a, and 5 or raw bytes throw.
    const auto* answer = std::get_if<nlohmann::json>(accepted(reply));
    if (answer && answer->is_null())
        return std::nullopt;
    if (!answer || !answer->is_string())
        throw unexpectedReply(command);
    return answer->get<std::string>();
}

} // namespace

NativeBridge::NativeBridge(NativeDialogs& dialogs, const LinkOpener& opener,
                           CommandChannel& channel, MainWindow& window)
    : m_dialogs(dialogs), m_opener(opener), m_channel(channel), m_window(window),
      m_modes(window, [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{}

QCoro::Task<QStringList> NativeBridge::pickOpenPaths()
{
    return m_dialogs.pickOpenPaths();
}

QCoro::Task<std::optional<QString>> NativeBridge::pickSavePath(QString defaultName)
{
    return m_dialogs.pickSavePath(std::move(defaultName));
}

QCoro::Task<QByteArray> NativeBridge::readFile(QString path)
{
    return readThroughChannel(std::move(path), false);
}

// Differs from readFile only in the "map" argument; the reply is checked and returned in the same
// way.
QCoro::Task<QByteArray> NativeBridge::readProjectFile(QString path)
{
    return readThroughChannel(std::move(path), true);
}

QCoro::Task<QByteArray> NativeBridge::readThroughChannel(QString path, bool map)
{
    const QString command = u"read_file"_s;
    // Calls are built apart from the co_await: g++ 12 cannot keep a braced list alive across one.
    CommandCall call{command, nlohmann::json::object(), {}};
    // toStdString gives UTF-8, the encoding nlohmann::json expects of its strings.
    std::get<nlohmann::json>(call.body)["path"] = path.toStdString();
    if (map)
        std::get<nlohmann::json>(call.body)["map"] = true;
    CommandReply reply = co_await m_channel.call(std::move(call));
    auto* bytes = std::get_if<QByteArray>(accepted(reply));
    if (!bytes)
        throw unexpectedReply(command);
    // Moved out of the reply, which ends with this coroutine, so a large file is not copied.
    co_return std::move(*bytes);
}

QCoro::Task<> NativeBridge::writeFile(QString path, QList<QByteArray> parts)
{
    const QString command = u"write_file"_s;
    // The parts take up the whole body, which leaves the headers as the place for the path.
    CommandCall call{command, std::move(parts), {}};
    call.headers.append({"x-path", percentEncodePath(path)});
    CommandReply reply = co_await m_channel.call(std::move(call));
    // Any JSON value counts as success and its content is not looked at; only raw bytes are
    // unexpected.
    if (!std::holds_alternative<nlohmann::json>(*accepted(reply)))
        throw unexpectedReply(command);
}

QCoro::Task<std::optional<FileStamp>> NativeBridge::fileStamp(QString path)
{
    const QString command = u"file_stamp"_s;
    CommandCall call{command, nlohmann::json::object(), {}};
    std::get<nlohmann::json>(call.body)["path"] = path.toStdString();
    CommandReply reply = co_await m_channel.call(std::move(call));
    const std::optional<std::string> text = stringOrNull(reply, command);
    if (!text)
        co_return std::nullopt;
    const std::optional<FileStamp> stamp = FileStamp::fromText(QByteArray::fromStdString(*text));
    // Null has already been answered as no file, so a text that is no FileStamp is an error here,
    // not a missing file.
    if (!stamp)
        throw unexpectedReply(command);
    co_return stamp;
}

QCoro::Task<CheckedWrite> NativeBridge::writeFileUnlessChanged(QString path,
                                                               QList<QByteArray> parts,
                                                               std::optional<FileStamp> expected)
{
    const QString command = u"write_file"_s;
    CommandCall call{command, std::move(parts), {}};
    call.headers.append({"x-path", percentEncodePath(path)});
    // The header is sent even without an expected version: it is what makes the host answer with
    // an object, and the plain null answer would be rejected below.
    call.headers.append({"x-stamp", expected ? expected->toText() : QByteArray("any")});
    CommandReply reply = co_await m_channel.call(std::move(call));
    const auto* answer = std::get_if<nlohmann::json>(accepted(reply));
    if (!answer || !answer->is_object())
        throw unexpectedReply(command);
    const auto changed = answer->find("changed");
    // Looked at before the stamp, because {"changed": true} means nothing was written and carries
    // no version. Only a boolean true counts.
    if (changed != answer->end() && changed->is_boolean() && changed->get<bool>())
        co_return CheckedWrite{true, std::nullopt};
    const auto stamp = answer->find("stamp");
    // Without a version the write still counts as done; the caller just gets no stamp to compare
    // with later.
    if (stamp == answer->end() || stamp->is_null())
        co_return CheckedWrite{};
    if (!stamp->is_string())
        throw unexpectedReply(command);
    // A text that fromText cannot read leaves the stamp empty, where fileStamp would throw.
    co_return CheckedWrite{
        false, FileStamp::fromText(QByteArray::fromStdString(stamp->get<std::string>()))};
}

QCoro::Task<std::optional<QString>> NativeBridge::startupPath()
{
    const QString command = u"startup_path"_s;
    CommandCall call{command, nlohmann::json::object(), {}};
    CommandReply reply = co_await m_channel.call(std::move(call));
    const std::optional<std::string> text = stringOrNull(reply, command);
    if (!text)
        co_return std::nullopt;
    co_return QString::fromStdString(*text);
}

QCoro::Task<SaveAnswer> NativeBridge::askSaveChanges(QString title)
{
    return m_dialogs.askSaveChanges(std::move(title));
}

QCoro::Task<bool> NativeBridge::confirmQuit()
{
    return m_dialogs.confirmQuit();
}

QCoro::Task<ReplaceAnswer> NativeBridge::askReplaceChanged(QString title)
{
    return m_dialogs.askReplaceChanged(std::move(title));
}

QCoro::Task<RestoreAnswer> NativeBridge::askRestore(int count)
{
    return m_dialogs.askRestore(count);
}

QCoro::Task<> NativeBridge::showError(QString message)
{
    return m_dialogs.showError(std::move(message));
}

void NativeBridge::setWindowTitle(const QString& title)
{
    m_window.setWindowTitle(title);
}

// No theme means the system's setting, read at this call.
void NativeBridge::setWindowTheme(std::optional<WindowTheme> theme)
{
    applyFrameTheme(m_window, theme);
}

QCoro::Task<QString> NativeBridge::appVersion()
{
    co_return QString::fromUtf8(APP_VERSION);
}

void NativeBridge::openLink(const QString& url)
{
    m_opener.open(url);
}

// Replaces any earlier guard; an empty function lets the window close at once again.
void NativeBridge::onCloseRequested(std::function<QCoro::Task<bool>()> guard)
{
    m_window.setCloseGuard(std::move(guard));
}
