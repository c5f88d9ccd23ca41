// The baseline of the cold-start benchmark: the least a Qt Widgets program does to show a window
// of the program's size, with the same report of its first painted frame as the program's own.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("first frame %lld\n",
                                static_cast<long long>(
                                    QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
