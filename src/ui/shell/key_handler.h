// The window-wide keyboard and paste handling: turns keys into commands on the workspace, the
// active project and the shell, and keeps the window's own context menus, drags and drops away
// from everything but the board. One per window, made by the shell; UI thread.
#pragma once

#include "workspace/commands.h"

#include <QObject>
#include <QString>

#include <functional>

class Doc;
class QKeyEvent;
class QWidget;
class Workspace;

// The parts of the shell that the keys reach.
struct ShellActions
{
    std::function<bool()> aboutOpen;
    std::function<void()> openAbout;
    std::function<void()> closeAbout;
    std::function<void(Doc*)> startRename;
    // The board's colour picking: starting it, and leaving it, which says whether it was on.
    // Escape while picking only leaves it.
    std::function<void()> startPicking;
    std::function<bool()> stopPicking;
    // The board's first say on a key outside text fields (a turn under way, crop mode): true when
    // the board took it.
    std::function<bool(const QKeyEvent&)> boardKey = {};
    // The keyboard help over the board: whether it is open, opening it and closing it. While it
    // is open Escape and "?" close it and no other key acts.
    std::function<bool()> helpOpen = {};
    std::function<void()> openHelp = {};
    std::function<void()> closeHelp = {};
    // The board's crop mode on the selected image.
    std::function<void()> startCrop = {};
};

// The key's value: the character it produces under the current layout and Shift, lower-cased,
// or the name of a key that produces none ("Escape", "Enter", "Tab", "Delete", "Backspace",
// "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp", "PageDown", "F1" to "F12");
// empty for anything else.
QString keyValue(const QKeyEvent& event);

// Whether keys and pastes aimed at the object belong to it: a one-line or multi-line text field.
bool isTextInput(const QObject* target);

class KeyHandler final : public QObject
{
    Q_OBJECT
public:
    // Watches every key, paste, context-menu request, drag and drop aimed at the window or any
    // widget in it, from now until the handler is gone.
    KeyHandler(QWidget& window, Workspace& workspace, ShellActions actions,
               QObject* parent = nullptr);
    ~KeyHandler() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was taken (its default action cancelled).
    bool onKey(QWidget* target, const QKeyEvent& event);
    bool inWindow(const QObject* object) const;

    QWidget& m_window;
    Workspace& m_workspace;
    ShellActions m_actions;
    CommandHooks m_hooks;
};
