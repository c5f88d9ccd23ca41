#include "host/first_frame_probe.h"

#include <QDeadlineTimer>
#include <QEvent>

#include <utility>

FirstFrameProbe::FirstFrameProbe(QWidget& window, std::function<void(qint64)> painted)
    : m_window(&window), m_painted(std::move(painted))
{
    window.installEventFilter(this);
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_seen) {
        m_seen = true;
        m_window->removeEventFilter(this);
        // The paint event arrives before the window and its children are drawn and the frame is
        // handed to the platform; the queued call runs once all of that is done.
        QMetaObject::invokeMethod(
            this,
            [this] { m_painted(QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()); },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
