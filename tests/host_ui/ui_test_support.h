// Shared helpers of the window and dialog tests: readable Qt strings in failure messages, running
// a task to its end, and finding the dialog that the code under test has just opened. Test thread
// only.
#pragma once

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Runs the task to its end in a nested event loop and gives its value. A task that throws fails
// the test and gives a default value: QCoro::waitFor alone would wait forever for it.
template <typename T> T finish(QCoro::Task<T> task)
{
    const auto loudly = [](QCoro::Task<T> running) -> QCoro::Task<T> {
        try {
            co_return co_await running;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the task failed: " << error.what();
        }
        co_return T{};
    };
    return QCoro::waitFor(loudly(std::move(task)));
}

// The failure message of the task, or "<no failure>".
template <typename T> std::string failureOf(QCoro::Task<T> task)
{
    const auto message = [](QCoro::Task<T> running) -> QCoro::Task<std::string> {
        try {
            co_await running;
        } catch (const std::exception& error) {
            co_return error.what();
        }
        co_return "<no failure>";
    };
    return QCoro::waitFor(message(std::move(task)));
}

// The one visible top-level widget of that type, or null when there is none or more than one.
template <typename Widget> Widget* shownDialog()
{
    Widget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<Widget*>(widget);
        if (!candidate || !candidate->isVisible())
            continue;
        if (found)
            return nullptr;
        found = candidate;
    }
    return found;
}
