#include "ui/shell/rename_field.h"

#include "drawing/palette.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/tab_strip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

RenameField::RenameField(Tab& tab, TabStrip& strip) : QLineEdit(&tab), m_tab(tab), m_strip(strip)
{
    setFont(baseFont());
    setFrame(false);
    setAccessibleName(QStringLiteral("Project name"));
    setContextMenuPolicy(Qt::NoContextMenu);
    restyle();
    connect(&Palette::instance(), &Palette::changed, this, [this] { restyle(); });
    // Most of the window never takes the keyboard focus, so a click on the board, the status bar
    // or a button would leave the field open and holding every key: presses are watched instead.
    qApp->installEventFilter(this);
}

RenameField::~RenameField()
{
    qApp->removeEventFilter(this);
}

bool RenameField::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        // Ending the rename first lets the press then do what it does anywhere else.
        if (isOutside(watched, static_cast<const QMouseEvent&>(*event)))
            finish(true);
        break;
    default:
        break;
    }
    return false;
}

bool RenameField::isOutside(const QObject* receiver, const QMouseEvent& press) const
{
    // The window receives each press before the widget under the pointer does.
    if (!receiver->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(receiver);
    if (widget == this || isAncestorOf(widget))
        return false;
    // A press the field leaves alone travels on to its parents, still at a point inside it.
    return !widget->isAncestorOf(this) ||
           !rect().contains(mapFromGlobal(press.globalPosition().toPoint()));
}

void RenameField::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        if (modifiers == Qt::NoModifier)
            finish(key != Qt::Key_Escape);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Losing the focus keeps the text; after Enter or Escape the rename is already over and this finds
// nothing to do.
void RenameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    finish(true);
}

void RenameField::finish(bool commit)
{
    m_strip.finishRename(m_tab.doc(), text(), commit);
}

void RenameField::restyle()
{
    const Palette& palette = Palette::instance();
    // The line edit adds 2 px of its own on each side, making 4 px in all.
    setStyleSheet(
        QStringLiteral(
            "QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 1px 2px; }")
            .arg(palette.color(PaletteRole::Input).name(QColor::HexArgb),
                 palette.color(PaletteRole::Text).name(QColor::HexArgb),
                 palette.color(PaletteRole::Accent).name(QColor::HexArgb)));
}
