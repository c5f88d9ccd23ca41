/*
 * Shows a window that records its own painting and checks that the probe reports nothing before
 * the window is shown, then reports a single time, no earlier than the end of the first paint
 * handler.
 */
#include "host/first_frame_probe.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class PaintRecorder final : public QWidget
{
public:
    int paints = 0;
    qint64 firstPaintDone = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the first paint is timed, in nanoseconds of the clock that the reported reading is
        // compared with.
        if (++paints == 1)
            firstPaintDone = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
    }
};

TEST(FirstFrameProbe, ReportsOnceWhenTheFirstFrameHasBeenPainted)
{
    PaintRecorder window;
    window.resize(320, 200);
    QList<qint64> reports;
    FirstFrameProbe probe(window, [&reports](qint64 nanoseconds) { reports.append(nanoseconds); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());

    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&reports] { return !reports.isEmpty(); }));
    ASSERT_GE(window.paints, 1);
    // The reading is taken once the frame is drawn, not when the paint event arrives.
    EXPECT_GE(reports.first(), window.firstPaintDone);

    // A further paint is forced and waited for, since a second report could only follow another
    // frame.
    const int before = window.paints;
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&window, before] { return window.paints > before; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
