#include "ui/shell/key_handler.h"

#include "model/doc.h"
#include "ui/board/board_view.h"
#include "workspace/commands.h"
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

using namespace Qt::StringLiterals;

namespace {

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

// The key as the command table names it: Ctrl for Ctrl or Meta, and Shift; Alt and the keypad
// make no difference. A character is the key Qt gives it (letters upper-case), so that Shift with
// "=" is Ctrl++ where the layout puts "+" there.
KeyPress keyPress(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held = event.modifiers();
    Qt::KeyboardModifiers modifiers;
    if (held & (Qt::ControlModifier | Qt::MetaModifier))
        modifiers |= Qt::ControlModifier;
    if (held & Qt::ShiftModifier)
        modifiers |= Qt::ShiftModifier;
    Qt::Key key = Qt::Key(event.key());
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    else if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    else if (const QString value = keyValue(event); value.size() == 1)
        key = Qt::Key(value.front().toUpper().unicode());
    const Qt::KeyboardModifiers reported = held & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return KeyPress{QKeyCombination(modifiers, key),
                    QKeyCombination(reported, Qt::Key(event.key()))};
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
    m_hooks.openAbout = m_actions.openAbout;
    m_hooks.startRename = m_actions.startRename;
    m_hooks.startPicking = m_actions.startPicking;
    m_hooks.startCrop = m_actions.startCrop;
    m_hooks.openKeyHelp = m_actions.openHelp;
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
    if (m_actions.aboutOpen()) {
        const QString value = keyValue(event);
        if (value == u"Escape"_s || value == u"Enter"_s)
            m_actions.closeAbout();
        return value != u"Tab"_s;
    }
    if (m_actions.helpOpen && m_actions.helpOpen()) {
        const QString value = keyValue(event);
        if ((value == u"Escape"_s || value == u"?"_s) && m_actions.closeHelp)
            m_actions.closeHelp();
        return value != u"Tab"_s;
    }
    if (!isTextInput(target) && m_actions.boardKey && m_actions.boardKey(event))
        return true;
    const std::optional<Command> command = commandForKey(keyPress(event));
    if (!command)
        return false;
    // The board's keys leave a text field to itself, and need a project to act on.
    if (commandRow(*command).scope == KeyScope::Board &&
        (isTextInput(target) || !m_workspace.active()))
        return false;
    if (*command == Command::Deselect && m_actions.stopPicking && m_actions.stopPicking())
        return true;
    runCommand(*command, m_workspace, m_hooks);
    return true;
}
