// The baseline of the cold-start benchmark: the least a Qt Widgets program does to show a window
// of the program's size with a line of text in it, with the same report of its first painted frame
// as the program's own. The text is what makes the font system start before the first frame, as it
// does in any window with a title on a tab or a button: how long that takes depends on the fonts
// and font configuration the machine has, not on the program.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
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
    QLabel text(QStringLiteral("Project 1"), &window);
    text.move(8, 8);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
