/*
 * Gives Qt's accessibility layer a name and description for the board, the description asked
 * afresh from the view's summary() on each query. A factory matches objects by class name.
 */
#include "ui/board/board_accessibility.h"

#include "ui/board/board_view.h"

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface* boardInterface(const QString& className, QObject* object)
{
    if (className == u"BoardView"_s)
        return new BoardAccessible(static_cast<BoardView*>(object));
    // Null leaves the object to the other installed factories.
    return nullptr;
}

} // namespace

BoardAccessible::BoardAccessible(BoardView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

QString BoardAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return u"Board"_s;
    case QAccessible::Description:
        return static_cast<const BoardView*>(widget())->summary();
    default:
        return QAccessibleWidget::text(t);
    }
}

void installBoardAccessibility()
{
    // The initializer of a static local runs once, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(boardInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
