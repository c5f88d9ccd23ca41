#include "ui/shell/key_handler.h"

#include "model/doc.h"
#include "ui/board/board_view.h"
#include "ui/shell/view_commands.h"
#include "workspace/mime_exchange.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double kZoomIn = 1.25;
constexpr double kZoomOut = 0.8;

QString namedKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return u"Escape"_s;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return u"Enter"_s;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return u"Tab"_s;
    case Qt::Key_Delete:
        return u"Delete"_s;
    case Qt::Key_Backspace:
        return u"Backspace"_s;
    case Qt::Key_Left:
        return u"ArrowLeft"_s;
    case Qt::Key_Right:
        return u"ArrowRight"_s;
    case Qt::Key_Up:
        return u"ArrowUp"_s;
    case Qt::Key_Down:
        return u"ArrowDown"_s;
    case Qt::Key_PageUp:
        return u"PageUp"_s;
    case Qt::Key_PageDown:
        return u"PageDown"_s;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return u"F"_s + QString::number(key - Qt::Key_F1 + 1);
    return {};
}

bool commandHeld(const QKeyEvent& event)
{
    return event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

bool shiftHeld(const QKeyEvent& event)
{
    return event.modifiers() & Qt::ShiftModifier;
}

} // namespace

QString keyValue(const QKeyEvent& event)
{
    const int key = event.key();
    if (QString name = namedKey(key); !name.isEmpty())
        return name;
    // Qt's key code is already the symbol the layout gives for the key at the current Shift level
    // (Shift with "=" on a US layout arrives as Key_Plus), and unlike text() it stays a character
    // while Ctrl or Meta is held, when text() is often a control character or empty. Printable
    // Latin-1 codes are their own characters; letters come upper-case.
    if (key > Qt::Key_Space && key <= Qt::Key_ydiaeresis && QChar(key).isPrint())
        return QString(QChar(key)).toLower();
    // Other characters (keys of non-Latin layouts) come through the text when it is printable.
    const QString text = event.text();
    if (text.size() == 1 && text.front().isPrint() && !text.front().isSpace())
        return text.toLower();
    return {};
}

bool isTextInput(const QObject* target)
{
    return qobject_cast<const QLineEdit*>(target) || qobject_cast<const QTextEdit*>(target) ||
           qobject_cast<const QPlainTextEdit*>(target);
}

KeyHandler::KeyHandler(QWidget& window, Workspace& workspace, ShellActions actions, QObject* parent)
    : QObject(parent), m_window(window), m_workspace(workspace), m_actions(std::move(actions))
{
    // On the application, so that keys reach the handler whichever widget has the focus.
    qApp->installEventFilter(this);
    // Drags reach only widgets that take drops; the window takes them for every widget in it.
    m_window.setAcceptDrops(true);
}

KeyHandler::~KeyHandler()
{
    qApp->removeEventFilter(this);
}

bool KeyHandler::inWindow(const QObject* object) const
{
    if (!object || !object->isWidgetType())
        return false;
    // The window given may be the content of a top-level window: what counts is that window.
    return static_cast<const QWidget*>(object)->window() == m_window.window();
}

bool KeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (!inWindow(watched))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key that its first receiver leaves alone travels on to the receiver's parents; only
        // the first receiver (the focus widget, or the window when nothing has the focus) counts.
        QWidget* top = m_window.window();
        const QWidget* focus = top->focusWidget();
        if (widget != (focus ? focus : top))
            return false;
        return onKey(widget, static_cast<const QKeyEvent&>(*event));
    }
    case QEvent::ContextMenu:
        // Only the board has a menu; the text field's standard menu is not shown either.
        return !qobject_cast<BoardView*>(widget);
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Files dragged anywhere over the window are welcome, so the pointer does not turn into
        // a refusal between the toolbar and the board; only the board does anything with them.
        if (qobject_cast<BoardView*>(widget))
            return false;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (carriesFiles(*drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop:
        // Off the board a drop changes nothing, in the text field neither.
        if (qobject_cast<BoardView*>(widget))
            return false;
        event->ignore();
        return true;
    default:
        return false;
    }
}

bool KeyHandler::onKey(QWidget* target, const QKeyEvent& event)
{
    const QString value = keyValue(event);
    if (m_actions.aboutOpen()) {
        if (value == u"Escape"_s || value == u"Enter"_s)
            m_actions.closeAbout();
        return value != u"Tab"_s;
    }
    if (value == u"F1"_s) {
        m_actions.openAbout();
        return true;
    }
    if (isTextInput(target) || !m_workspace.active())
        return false;
    const bool command = commandHeld(event);
    if (event.matches(QKeySequence::Paste) || (command && value == u"v"_s)) {
        onPaste();
        return true;
    }
    const bool shift = shiftHeld(event);
    if (command ? onCommandKey(value, shift) : onPlainKey(value, shift ? 10 : 1))
        return true;
    static const QStringList swallowedWithCommand{u"p"_s, u"f"_s, u"g"_s, u"r"_s,
                                                  u"u"_s, u"j"_s, u"h"_s};
    static const QStringList swallowed{u"F3"_s, u"F5"_s, u"F7"_s};
    return (command && swallowedWithCommand.contains(value)) || swallowed.contains(value);
}

bool KeyHandler::onCommandKey(const QString& value, bool shift)
{
    Workspace& ws = m_workspace;
    Doc* active = ws.active();
    const Viewport viewport = ws.viewport();
    if (value == u"t"_s || value == u"n"_s)
        ws.newDoc();
    else if (value == u"w"_s || value == u"F4"_s)
        ws.close(active);
    else if (value == u"o"_s)
        ws.openDialog();
    else if (value == u"s"_s)
        ws.save(active, shift);
    else if (value == u"z"_s)
        shift ? active->redo() : active->undo();
    else if (value == u"y"_s)
        active->redo();
    else if (value == u"a"_s)
        active->selectAll();
    else if (value == u"c"_s)
        ws.copySelected();
    else if (value == u"d"_s)
        active->duplicateSelected();
    else if (value == u"Tab"_s)
        ws.cycle(shift ? -1 : 1);
    else if (value == u"PageDown"_s)
        ws.cycle(1);
    else if (value == u"PageUp"_s)
        ws.cycle(-1);
    else if (value == u"0"_s)
        active->fit(viewport, false);
    else if (value == u"1"_s)
        active->setZoom(1, viewport);
    else if (value == u"2"_s)
        active->fit(viewport, true);
    else if (value == u"="_s || value == u"+"_s)
        zoomBy(ws, kZoomIn);
    else if (value == u"-"_s)
        zoomBy(ws, kZoomOut);
    else
        return false;
    return true;
}

bool KeyHandler::onPlainKey(const QString& value, double step)
{
    Doc* active = m_workspace.active();
    if (value == u"Delete"_s || value == u"Backspace"_s)
        active->deleteSelected();
    else if (value == u"Escape"_s)
        active->select({});
    else if (value == u"ArrowLeft"_s)
        active->nudgeSelected(-step, 0);
    else if (value == u"ArrowRight"_s)
        active->nudgeSelected(step, 0);
    else if (value == u"ArrowUp"_s)
        active->nudgeSelected(0, -step);
    else if (value == u"ArrowDown"_s)
        active->nudgeSelected(0, step);
    else if (value == u"PageUp"_s)
        active->bringToFront();
    else if (value == u"PageDown"_s)
        active->sendToBack();
    else if (value == u"F2"_s)
        m_actions.startRename(active);
    else
        return false;
    return true;
}

void KeyHandler::onPaste()
{
    m_workspace.paste();
}
