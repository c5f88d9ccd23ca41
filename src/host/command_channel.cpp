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

CommandChannel::CommandChannel()
    : m_queue(std::make_shared<Queue>()), m_worker([queue = m_queue] { serve(queue); })
{}

CommandChannel::~CommandChannel()
{
    std::deque<PendingCall> notStarted;
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->closing = true;
        notStarted.swap(m_queue->calls);
    }
    m_queue->wake.notify_one();
    for (PendingCall& pending : notStarted) {
        pending.reply.addResult(CommandReply{CommandRejection{
            pending.request.name + QStringLiteral(": not run, the program is closing")}});
        pending.reply.finish();
    }
    bool leftRunning = false;
    {
        std::unique_lock lock(m_queue->mutex);
        m_queue->finished.wait(lock, [this] { return m_queue->running != AtClose::Finish; });
        leftRunning = m_queue->running.has_value();
    }
    // A read may wait on a slow or stuck file for as long as it likes; the process must still end.
    if (leftRunning)
        m_worker.detach();
    else
        m_worker.join();
}

void CommandChannel::registerCommand(const QString& name, Handler handler, AtClose atClose)
{
    m_commands.insert(name, {std::move(handler), atClose});
}

QFuture<CommandReply> CommandChannel::call(CommandCall request)
{
    // The handler is looked up here so that the table is only ever touched on the owner's thread;
    // unknown names still go through the queue, so that replies keep the order of the calls.
    PendingCall pending{m_commands.value(request.name), std::move(request), {}};
    pending.reply.start();
    QFuture<CommandReply> future = pending.reply.future();
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->calls.push_back(std::move(pending));
    }
    m_queue->wake.notify_one();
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
void CommandChannel::serve(const std::shared_ptr<Queue>& queue)
{
    for (;;) {
        std::unique_lock lock(queue->mutex);
        queue->wake.wait(lock, [&] { return queue->closing || !queue->calls.empty(); });
        if (queue->closing)
            return;
        PendingCall pending = std::move(queue->calls.front());
        queue->calls.pop_front();
        queue->running = pending.command.atClose;
        lock.unlock();

        pending.reply.addResult(run(pending.command.handler, pending.request));
        pending.reply.finish();

        lock.lock();
        queue->running.reset();
        lock.unlock();
        queue->finished.notify_all();
    }
}
