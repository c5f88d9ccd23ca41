// How assistive technology sees the board: a graphic named "Board" whose description sums up the
// board as the status bar does (images, selected, zoom). The interface is made by Qt's
// accessibility layer for a BoardView when a reader first asks for it; the view tells the layer
// when the description or the selection changes. UI thread.
#pragma once

#include <QAccessibleWidget>

class BoardView;

class BoardAccessible final : public QAccessibleWidget
{
public:
    explicit BoardAccessible(BoardView* view);

    QString text(QAccessible::Text t) const override;
};

// Lets Qt's accessibility layer make a BoardAccessible for every board; installing it more than
// once installs it once.
void installBoardAccessibility();
