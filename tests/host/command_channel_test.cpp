#include "host/command_channel.h"
#include "host/file_commands.h"
#include "host/test_support.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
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
    constexpr int kCalls = 25;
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
    for (int i = 0; i < kCalls; ++i)
        replies.push_back(channel.call(jsonCall(QStringLiteral("step"), i)));
    for (const auto& reply : replies)
        EXPECT_FALSE(reply.isFinished());
    gate.set_value();

    // Waiting for the last reply first must not pull that call forward.
    for (int i = kCalls - 1; i >= 0; --i)
        EXPECT_EQ(replies[i].result(), jsonReply(i * 10)) << "call " << i;
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mostRunning.load(), 1);
    ASSERT_EQ(threads.size(), std::size_t(kCalls));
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

TEST(CommandChannel, DestructionAnswersEveryCallAlreadyMade)
{
    std::atomic<int> handled = 0;
    std::vector<QFuture<CommandReply>> replies;
    {
        CommandChannel channel;
        channel.registerCommand(QStringLiteral("count"), [&](const CommandCall&) {
            ++handled;
            return CommandReply{};
        });
        for (int i = 0; i < 5; ++i)
            replies.push_back(channel.call(jsonCall(QStringLiteral("count"))));
    }
    EXPECT_EQ(handled.load(), 5);
    for (const auto& reply : replies)
        EXPECT_TRUE(reply.isFinished());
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
