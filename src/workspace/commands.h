// The program's commands in one table: each one's label, keys, shortcut text, when it is enabled,
// what it acts on and what it does. Constant data shared by the keys, the board's menu and the
// toolbar; UI thread.
#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Doc;
class Workspace;

enum class Command {
    NewProject,
    CloseProject,
    Open,
    Save,
    SaveAs,
    NextProject,
    PreviousProject,
    Undo,
    Redo,
    SelectAll,
    Deselect,
    Copy,
    Paste,
    Duplicate,
    Delete,
    NudgeLeft,
    NudgeRight,
    NudgeUp,
    NudgeDown,
    NudgeLeftFar,
    NudgeRightFar,
    NudgeUpFar,
    NudgeDownFar,
    BringToFront,
    SendToBack,
    ResetSize,
    FitAll,
    ActualSize,
    ZoomToSelection,
    ZoomIn,
    ZoomOut,
    Rename,
    About,
    // Picks a colour off the board (the board view's picking mode).
    PickColour,
    // Plays or pauses the animated images (a toggle; the menu names what it will do).
    ToggleAnimation,
    // The window's modes for this run (workspace/window_modes.h).
    AlwaysOnTop,
    FullScreen,
    MoreTransparent,
    LessTransparent,
    ClickThrough,
    // How the selected images show: turned, mirrored, cropped (the board's crop mode), in grey,
    // faded, or all of it undone.
    TurnClockwise,
    TurnCounterClockwise,
    Turn180,
    MirrorHorizontally,
    MirrorVertically,
    Crop,
    ResetCrop,
    // Shows the selection in grey, or in colour again when all of it is grey already (a toggle;
    // the menu names what it will do).
    ToggleGrey,
    Opacity10,
    Opacity20,
    Opacity30,
    Opacity40,
    Opacity50,
    Opacity60,
    Opacity70,
    Opacity80,
    Opacity90,
    Opacity100,
    MoreOpaque,
    LessOpaque,
    ResetImage,
    // The overlay that lists every command with its keys (the shell's).
    KeyboardHelp,
    // Keys that other programs give a meaning to (print, find, reload, history, ...): taken, so
    // that they do nothing here.
    Reserved,
};

// Where a command's keys act: anywhere in the window (also in a text field, and with no project
// open), or on the board only (not in a text field, and only while a project is open).
enum class KeyScope { Window, Board };

// What a command needs to be offered (greyed out otherwise).
enum class Needs { Nothing, Items, Idle };

// What commands reach above the workspace: the About dialog, the keyboard help and the tab rename
// of the shell, and the board's colour picking and crop mode. A hook left empty makes its command
// do nothing.
struct CommandHooks
{
    std::function<void()> openAbout;
    std::function<void(Doc*)> startRename;
    std::function<void()> startPicking;
    std::function<void()> startCrop = {};
    std::function<void()> openKeyHelp = {};
};

// Where the keyboard help lists a command.
enum class KeyGroup { Projects, Edit, Images, View, Window };

// What a command acts on: the workspace (with or without a project), or the active project, or
// the active project's selection. A command runs only when what it acts on is there.
enum class Target { Workspace, Project, SelectedItems };

// What a command's action is given.
struct CommandContext
{
    Workspace& workspace;
    // The active project; never null for a command that acts on a project or a selection.
    Doc* doc;
    const CommandHooks& hooks;
};
using CommandAction = void (*)(const CommandContext&);

struct CommandRow
{
    Command command;
    QString label = {};
    // The keys, with Ctrl standing for Ctrl or Meta. A key held with Shift that no row takes with
    // Shift acts as the key alone.
    QList<QKeyCombination> keys = {};
    // Whether the menu and tooltips name the command's first key.
    bool showsKey = false;
    // The platform's keys for this command, as reported (no Ctrl for Meta, no Shift dropped).
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    KeyScope scope = KeyScope::Board;
    Needs needs = Needs::Nothing;
    Target target = Target::Workspace;
    // None for a row that only takes its keys.
    CommandAction action = nullptr;
    // The first key as the menu and tooltips name it when showsKey, made from it with the table
    // (shortcutText()); empty otherwise.
    QString shortcut = {};
    KeyGroup group = KeyGroup::Edit;
};

// Every command once, in the order of the enum.
const QList<CommandRow>& commandTable();
const CommandRow& commandRow(Command command);

// The label with the shortcut in brackets, as tooltips show it: "Fit all (Ctrl+0)".
QString commandTip(Command command);

// A key as menus and tooltips name it, the same on every platform: modifiers first, "Ctrl+Shift+S",
// "Del", "Ctrl++", with Page Down spelt "PgDn" beside "PgUp".
QString shortcutText(QKeyCombination key);

// What the availability of commands depends on.
struct CommandState
{
    bool hasItems = false;
    bool busy = false;
};
CommandState commandState(const Workspace& workspace);
bool commandEnabled(Command command, const CommandState& state);

// A key press as the table reads it: `pressed` with Ctrl for Ctrl or Meta, Shift, and no other
// modifier; `reported` as the platform reported it, for the platform's standard keys.
struct KeyPress
{
    QKeyCombination pressed;
    QKeyCombination reported;
};
// The command a key press runs: a platform standard key first, then the exact keys, then the
// keys without Shift.
std::optional<Command> commandForKey(const KeyPress& key);

// Runs the command's action on the workspace and its active project, when what the command acts
// on is there; otherwise it does nothing.
void runCommand(Command command, Workspace& workspace, const CommandHooks& hooks = {});
