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
#include <memory>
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

    // What the channel's end does to a call of the command that is running at that moment.
    enum class AtClose {
        Abandon, // the end does not wait; the call runs on and its reply goes nowhere
        Finish,  // the end waits for it: stopping it halfway would lose the user's data
    };

    CommandChannel();
    // Rejects the calls that have not started, waits for a running call whose command finishes at
    // close and leaves any other running call behind, so that closing never hangs on a read.
    ~CommandChannel();

    // Adds the command, or replaces the handler of one with the same name. Names compare exactly.
    void registerCommand(const QString& name, Handler handler, AtClose atClose = AtClose::Abandon);

    // Queues the call and returns its reply's future. Handlers run one at a time, in call order, on
    // the worker thread; a name without a handler is rejected there as an unknown command.
    QFuture<CommandReply> call(CommandCall request);

private:
    struct Command
    {
        Handler handler;
        AtClose atClose = AtClose::Abandon;
    };

    struct PendingCall
    {
        Command command;
        CommandCall request;
        QPromise<CommandReply> reply;
    };

    // Everything the worker touches. The worker holds it too, so that a worker left behind at the
    // end still finds it alive.
    struct Queue
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable finished;
        std::deque<PendingCall> calls;
        std::optional<AtClose> running;
        bool closing = false;
    };

    static void serve(const std::shared_ptr<Queue>& queue);

    QHash<QString, Command> m_commands;
    std::shared_ptr<Queue> m_queue;
    std::thread m_worker;
};
