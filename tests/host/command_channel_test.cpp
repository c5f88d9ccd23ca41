#include "host/command_channel.h"
#include "host/file_commands.h"
#include "host/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

CommandCall jsonCall(const QString& name, nlohmann::json body = nlohmann::json::object())
{
    return {name, std::move(body), {}};
}

TEST(CommandChannel, RunsCallsOneAtATimeInCallOrderOnOneWorkerThread)
{
    constexpr int CALLS = 25;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running = 0;
    std::atomic<int> mostRunning = 0;

    CommandChannel channel;
    channel.registerCommand(QStringLiteral("step"), [&](const CommandCall& call) {
        const int now = ++running;
        mostRunning = std::max(mostRunning.load(), now);
        const int index = std::get<nlohmann::json>(call.body).get<int>();
        // The first call holds the worker until every other call is queued behind it.
        if (index == 0)
            opened.wait();
        order.push_back(index);
        threads.push_back(std::this_thread::get_id());
        --running;
        return CommandReply{nlohmann::json(index * 10)};
    });

    std::vector<QFuture<CommandReply>> replies;
    for (int i = 0; i < CALLS; ++i)
        replies.push_back(channel.call(jsonCall(QStringLiteral("step"), i)));
    for (const auto& reply : replies)
        EXPECT_FALSE(reply.isFinished());
    gate.set_value();

    // Waiting for the last reply first must not pull that call forward.
    for (int i = CALLS - 1; i >= 0; --i)
        EXPECT_EQ(replies[i].result(), jsonReply(i * 10)) << "call " << i;
    std::vector<int> expected(CALLS);
    for (int i = 0; i < CALLS; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mostRunning.load(), 1);
    ASSERT_EQ(threads.size(), std::size_t(CALLS));
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(),
                            [&](std::thread::id thread) { return thread == threads.front(); }));
}

TEST(CommandChannel, RejectsNamesWithoutHandler)
{
    CommandChannel channel;
    registerFileCommands(channel, {QStringLiteral("olvarent")});
    for (const QString& name : {QStringLiteral("open_file"), QStringLiteral("READ_FILE"),
                                QStringLiteral("read_file "), QString()}) {
        EXPECT_EQ(channel.call(jsonCall(name)).result(),
                  rejected(QStringLiteral("unknown command: ") + name));
    }
}

TEST(CommandChannel, TurnsAThrowingHandlerIntoARejectionAndKeepsServing)
{
    CommandChannel channel;
    channel.registerCommand(QStringLiteral("explode"), [](const CommandCall&) -> CommandReply {
        throw std::runtime_error("out of room");
    });
    channel.registerCommand(QStringLiteral("ping"),
                            [](const CommandCall&) { return CommandReply{QByteArray("pong")}; });

    QFuture<CommandReply> failed = channel.call(jsonCall(QStringLiteral("explode")));
    QFuture<CommandReply> next = channel.call(jsonCall(QStringLiteral("ping")));
    EXPECT_EQ(failed.result(), rejected(QStringLiteral("explode: out of room")));
    EXPECT_EQ(next.result(), bytesReply("pong"));
}

// A handler that holds the worker until the test opens its gate. Shared with the handler, so that
// a call the channel leaves behind still finds it when it ends after the test has moved on.
struct Gate
{
    std::promise<void> entered;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> left = false;

    static CommandChannel::Handler handler(const std::shared_ptr<Gate>& gate)
    {
        return [gate](const CommandCall&) {
            gate->entered.set_value();
            gate->opened.wait();
            gate->left = true;
            return CommandReply{QByteArray("done")};
        };
    }
};

// Destroys the channel on a thread of its own, so that a destructor that hangs can fail the test
// instead of stopping the whole run. The result tells whether the gated call had ended by the time
// the destructor returned.
std::future<bool> destroyOnAThread(std::unique_ptr<CommandChannel> channel,
                                   std::shared_ptr<Gate> gate)
{
    return std::async(std::launch::async,
                      [channel = std::move(channel), gate = std::move(gate)]() mutable {
                          channel.reset();
                          return gate->left.load();
                      });
}

TEST(CommandChannel, ClosingRejectsCallsNotStartedAndLeavesARunningReadBehind)
{
    auto gate = std::make_shared<Gate>();
    auto channel = std::make_unique<CommandChannel>();
    channel->registerCommand(QStringLiteral("read"), Gate::handler(gate));
    std::atomic<int> handled = 0;
    channel->registerCommand(QStringLiteral("count"), [&](const CommandCall&) {
        ++handled;
        return CommandReply{};
    });
    QFuture<CommandReply> running = channel->call(jsonCall(QStringLiteral("read")));
    gate->entered.get_future().wait();
    std::vector<QFuture<CommandReply>> queued;
    for (int i = 0; i < 3; ++i)
        queued.push_back(channel->call(jsonCall(QStringLiteral("count"))));

    std::future<bool> destroyed = destroyOnAThread(std::move(channel), gate);
    // The gate stays closed: the read's file never answers while the channel ends.
    const bool endedWhileReadHung =
        destroyed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    gate->open.set_value();
    destroyed.wait();
    EXPECT_TRUE(endedWhileReadHung) << "the channel's end waited for a read";
    for (const auto& reply : queued) {
        EXPECT_EQ(reply.result(),
                  rejected(QStringLiteral("count: not run, the program is closing")));
    }
    EXPECT_EQ(handled.load(), 0);
    // The call left behind still ends normally once its file answers.
    EXPECT_EQ(running.result(), bytesReply("done"));
}

TEST(CommandChannel, ClosingWaitsForARunningCallThatMustFinish)
{
    auto gate = std::make_shared<Gate>();
    auto channel = std::make_unique<CommandChannel>();
    channel->registerCommand(QStringLiteral("write"), Gate::handler(gate),
                             CommandChannel::AtClose::Finish);
    QFuture<CommandReply> running = channel->call(jsonCall(QStringLiteral("write")));
    QFuture<CommandReply> queued = channel->call(jsonCall(QStringLiteral("write")));
    gate->entered.get_future().wait();

    std::future<bool> destroyed = destroyOnAThread(std::move(channel), gate);
    // The queued call is rejected first: once its reply is there, the end is under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!queued.isFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    gate->open.set_value();
    EXPECT_EQ(queued.result(), rejected(QStringLiteral("write: not run, the program is closing")));
    EXPECT_TRUE(destroyed.get()) << "the channel's end left a running write behind";
    EXPECT_EQ(running.result(), bytesReply("done"));
}

TEST(CommandCall, FindsTheFirstHeaderOfANameInAnyLetterCase)
{
    const CommandCall call{
        QStringLiteral("write_file"),
        QByteArray(),
        {{"Content-Type", "application/octet-stream"}, {"X-Path", "first"}, {"x-path", "second"}}};
    EXPECT_EQ(call.header("x-path"), QByteArray("first"));
    EXPECT_EQ(call.header("X-PATH"), QByteArray("first"));
    EXPECT_EQ(call.header("content-type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(call.header("x-pat"), std::nullopt);
    EXPECT_EQ(call.header("x-paths"), std::nullopt);
}

} // namespace
