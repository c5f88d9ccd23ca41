#include "host/command_channel.h"

#include <exception>

std::optional<QByteArray> CommandCall::header(QByteArrayView headerName) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(headerName, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

CommandReply argumentRejection(const CommandCall& call, const QString& member,
                               const QString& expected)
{
    return {CommandRejection{
        QStringLiteral("%1: argument \"%2\" must be %3").arg(call.name, member, expected)}};
}

CommandChannel::CommandChannel() : m_worker([this] { serve(); }) {}

CommandChannel::~CommandChannel()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void CommandChannel::registerCommand(const QString& name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QFuture<CommandReply> CommandChannel::call(CommandCall request)
{
    // The handler is looked up here so that the table is only ever touched on the owner's thread;
    // unknown names still go through the queue, so that replies keep the order of the calls.
    PendingCall pending{m_handlers.value(request.name), std::move(request), {}};
    pending.reply.start();
    QFuture<CommandReply> future = pending.reply.future();
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(pending));
    }
    m_wake.notify_one();
    return future;
}

namespace {

CommandReply run(const CommandChannel::Handler& handler, const CommandCall& request)
{
    if (!handler)
        return {CommandRejection{QStringLiteral("unknown command: %1").arg(request.name)}};
    try {
        return handler(request);
    } catch (const std::exception& error) {
        // For instance no memory for a huge file: the caller must still get a reply it can show.
        return {CommandRejection{request.name + QStringLiteral(": ") +
                                 QString::fromUtf8(error.what())}};
    }
}

} // namespace

// A thread of its own rather than a thread pool: waiting on a QtConcurrent future takes its task
// out of the pool's queue and runs it on the waiting thread, out of turn.
void CommandChannel::serve()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        PendingCall pending = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();

        pending.reply.addResult(run(pending.handler, pending.request));
        pending.reply.finish();
    }
}
