// The host's command channel: named commands that the UI side calls, each answered with exactly one
// reply. Owned by the host's start-up code; registered and called from the UI thread, while every
// handler runs on the channel's single worker thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

// One call from the UI side: the command's name, its body (named arguments as JSON, or raw bytes
// given as parts that follow one another, so that large payloads are never joined into one more
// buffer) and the headers sent with it.
struct CommandCall final
{
    QString name;
    std::variant<nlohmann::json, QList<QByteArray>> body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The value of the first header with this name; names compare without regard to ASCII case.
    std::optional<QByteArray> header(QByteArrayView headerName) const;
};

// A refused call, with the message text that the UI's call fails with.
struct CommandRejection final
{
    QString message;

    friend bool operator==(const CommandRejection&, const CommandRejection&) = default;
};

// The one reply to a call: a JSON value, raw bytes (never wrapped in JSON), or a rejection.
struct CommandReply final
{
    std::variant<nlohmann::json, QByteArray, CommandRejection> value;

    friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// The channel's refusal of a call whose named argument is missing or of the wrong JSON type.
CommandReply argumentRejection(const CommandCall& call, const QString& member,
                               const QString& expected);

class CommandChannel final
{
public:
    using Handler = std::function<CommandReply(const CommandCall&)>;

    CommandChannel();
    // Waits until every call already made has been answered, then ends the worker thread.
    ~CommandChannel();

    // Adds the command, or replaces the handler of one with the same name. Names compare exactly.
    void registerCommand(const QString& name, Handler handler);

    // Queues the call and returns its reply's future. Handlers run one at a time, in call order, on
    // the worker thread; a name without a handler is rejected there as an unknown command.
    QFuture<CommandReply> call(CommandCall request);

private:
    struct PendingCall
    {
        Handler handler;
        CommandCall request;
        QPromise<CommandReply> reply;
    };

    void serve();

    QHash<QString, Handler> m_handlers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PendingCall> m_queue;
    bool m_closing = false;
    std::thread m_worker;
};
