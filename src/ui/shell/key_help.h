// The keyboard help: an overlay on the board that lists every command of the command table that
// has keys, with the keys' texts, in groups, drawn in the theme's colours. Modal for the mouse over
// the board: it takes every mouse event there, and a press (any button) asks to close. Made by the
// shell when the help opens, as a child of the window's content that covers the board and follows
// it; deleted by the shell (with deleteLater(), since the request to close comes from inside its
// own event handlers). UI thread.
#pragma once

#include "ui/shell/veil.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// One command as the help lists it.
struct KeyHelpLine
{
    QString label;
    // Every key of the command, as menus name them ("Del", "Backspace").
    QStringList keys;
};

struct KeyHelpGroup
{
    QString title;
    QList<KeyHelpLine> lines;
};

class KeyHelp final : public Veil
{
    Q_OBJECT
public:
    static constexpr int MARGIN = 16;

    // Covers `board` (a child of `parent`) and stays above it; not shown until show() is called.
    KeyHelp(QWidget& board, QWidget* parent);

    // The commands that have keys, in the table's order within each group; groups without one
    // are left out.
    static QList<KeyHelpGroup> groups();

    // The panel with the list, in the overlay's coordinates, and the factor the list is drawn at:
    // less than 1 when the board is too small for it.
    QRectF panelRect() const;
    double scale() const { return m_scale; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A place in a column: a group's title (line -1) or one of its lines.
    struct Entry
    {
        qsizetype group = 0;
        qsizetype line = -1;
    };
    // Sizes at full scale.
    struct Column
    {
        QList<Entry> entries;
        double height = 0;
        double labelWidth = 0;
        double keysWidth = 0;
        double titleWidth = 0;

        double width() const;
    };
    // Lays the list out in columns as high as the board allows, at the largest scale at which
    // they fit side by side.
    void layOut();
    QSizeF contentSize() const;

    QWidget& m_board;
    QList<KeyHelpGroup> m_groups;
    QList<Column> m_columns;
    double m_scale = 1;
};
