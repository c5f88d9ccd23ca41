// A drag source for the end-to-end scenarios, as another program on the same display (an X server
// or a Wayland compositor): a press on its window starts a drag through the display's own
// drag-and-drop protocol that offers either local files as a file manager does or PNG data alone
// as a browser does. One thread.
//
//     olvarent_drag_source files PATH...   offers text/uri-list of the paths
//     olvarent_drag_source png PATH        offers the file's bytes as image/png, nothing else
//
// The window, 160 x 120 at the screen's top-left corner, is named "Drag source". The program
// prints "pressed" when a press starts a drag, "accepted" when a target accepts the drop as a copy,
// then "done ACTION" when the drag ends, and waits for the next press.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <iostream>

namespace {

class DragSource final : public QWidget
{
public:
    DragSource(QString mode, QStringList paths) : m_mode(std::move(mode)), m_paths(std::move(paths))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setGeometry(0, 0, 160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x3050c0)); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        std::cout << "pressed" << std::endl;
        auto* drag = new QDrag(this);
        drag->setMimeData(offer());
        QObject::connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            if (action == Qt::CopyAction)
                std::cout << "accepted" << std::endl;
        });
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::cout << "done " << (done == Qt::CopyAction ? "copy" : "ignore") << std::endl;
    }

private:
    QMimeData* offer() const
    {
        auto* mime = new QMimeData;
        if (m_mode == QLatin1String("png")) {
            QFile file(m_paths.value(0));
            if (file.open(QIODevice::ReadOnly))
                mime->setData(QStringLiteral("image/png"), file.readAll());
            return mime;
        }
        QList<QUrl> urls;
        for (const QString& path : m_paths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        return mime;
    }

    QString m_mode;
    QStringList m_paths;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != QLatin1String("files") && args[1] != QLatin1String("png"))) {
        std::cerr << "usage: olvarent_drag_source files PATH... | png PATH\n";
        return 2;
    }
    DragSource source(args[1], args.mid(2));
    source.show();
    return app.exec();
}
