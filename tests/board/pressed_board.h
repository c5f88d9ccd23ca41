// The board fixture with the pointer's and the wheel's input sent as the window system sends it,
// and the menu's entries chosen by their labels. Base of the board's input and pixel tests; test
// thread.
#pragma once

#include "board/board_fixture.h"
#include "ui/board/board_menu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

struct Board : BoardFixture
{
    void setItems(const ItemList& items, const QList<QString>& selected = {})
    {
        doc->setItems(items);
        doc->select(selected);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
        QApplication::sendEvent(&view, &event);
    }

    // Press at `from`, move through each point, release at the last.
    void drag(QPointF from, const QList<QPointF>& path, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, button, modifiers);
        for (const QPointF& p : path)
            mouse(QEvent::MouseMove, p, button, modifiers);
        mouse(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), button, modifiers);
    }

    void contextAt(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(),
                                view.mapToGlobal(at.toPoint()));
        QApplication::sendEvent(&view, &event);
    }

    void wheel(QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    // Clicks the menu entry with this label.
    void choose(const QString& label)
    {
        ASSERT_TRUE(view.menu());
        const QList<MenuEntry> entries = view.menu()->entries();
        const QList<QRectF> rects = view.menu()->entryRects();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].label == label) {
                mouse(QEvent::MouseButtonPress, rects[i].center());
                mouse(QEvent::MouseButtonRelease, rects[i].center());
                return;
            }
        }
        FAIL() << "no entry " << label.toStdString();
    }
};

// An item of an image the board does not have, so that it shows the placeholder.
inline Item box(const char* id, double x, double y, double w = 100, double h = 50)
{
    return Item{id, "missing", x, y, w, h};
}
