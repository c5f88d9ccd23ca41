// Runs a function on a thread pool (the global one unless given) and delivers its result to the
// awaiting coroutine on the caller's thread. An AppError (or any other exception) thrown by the
// function is thrown again to the awaiting coroutine as an AppError with the same message.
//
// g++ 12 miscompiles some co_await expressions: a lambda created in one that captures anything
// with a destructor (a QString, a QByteArray, an Asset) is destroyed twice, and a co_await in the
// condition of an if may resume its coroutine through a broken handle after the awaited task has
// really suspended, depending on the coroutine's other locals. So every co_await in this program
// stands alone: as a statement, as the whole initializer of a local, or as the whole operand of
// co_return; and lambdas with such captures are bound to a local first: `auto work = [bytes] {...};
// auto r = co_await offThread(std::move(work));`. tests/workspace/off_thread_test.cpp runs each of
// these forms.
#pragma once

#include "model/app_error.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <variant>

template <typename Function>
auto offThread(Function function, QThreadPool* pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Function>>
{
    using Result = std::invoke_result_t<Function>;
    // QtConcurrent wraps exceptions that are not QExceptions; carry the message across instead.
    auto future = QtConcurrent::run(pool, [function = std::move(function)]() mutable {
        try {
            return std::variant<Result, QString>(std::in_place_index<0>, function());
        } catch (const AppError& error) {
            return std::variant<Result, QString>(std::in_place_index<1>, error.message());
        } catch (const std::exception& error) {
            return std::variant<Result, QString>(std::in_place_index<1>,
                                                 QString::fromUtf8(error.what()));
        }
    });
    std::variant<Result, QString> outcome = co_await future;
    if (outcome.index() == 1)
        throw AppError(std::get<1>(std::move(outcome)));
    co_return std::get<0>(std::move(outcome));
}
