// Start-up timing: tells once when a window's first frame has been painted, with the reading of
// the monotonic clock (QDeadlineTimer's, in nanoseconds) at that moment. The program uses it when
// OLVARENT_EXIT_AFTER_FIRST_FRAME is set, to print that reading and quit, which is how the
// cold-start benchmark times it. Owned by the start-up code; UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class FirstFrameProbe final : public QObject
{
public:
    FirstFrameProbe(QWidget& window, std::function<void(qint64 nanoseconds)> painted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void(qint64)> m_painted;
    bool m_seen = false;
};

// The environment variable that makes the program print "first frame <nanoseconds>" on its
// standard output once its window is painted, and quit.
inline constexpr char EXIT_AFTER_FIRST_FRAME[] = "OLVARENT_EXIT_AFTER_FIRST_FRAME";
