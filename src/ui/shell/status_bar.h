// The bottom row of the window: a message, the counts, the size of a single selected image, the
// pointer's world position, the zoom and the saved state of the active project. A view of the
// workspace that follows every change of what it shows. Owned by the window; UI thread.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class Doc;
class Workspace;

inline constexpr int STATUS_BAR_HEIGHT = 24;
inline constexpr int STATUS_POINTER_MIN_WIDTH = 150;

struct StatusCell
{
    enum class Kind { Message, Counts, SelectionSize, Pointer, Zoom, Saved };
    Kind kind;
    // As drawn: runs of ordinary spaces already made one space.
    QString text;
};

class StatusBar final : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBar(Workspace& workspace, QWidget* parent = nullptr);

    // The cells shown, left to right; none without an active project.
    QList<StatusCell> cells() const;
    // Where each cell of cells() sits at the current width.
    QList<QRect> cellRects() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followActive();
    // Repaints, and tells assistive technology which cells' texts changed and of a new notice.
    void refresh();
    int naturalWidth(const StatusCell& cell) const;

    Workspace& m_workspace;
    QPointer<Doc> m_followed;
    QList<QMetaObject::Connection> m_docConnections;
    // The cells' texts and the notice as assistive technology was last told them.
    QStringList m_told;
    QString m_toldNotice;
};
