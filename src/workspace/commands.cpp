/*
 * Holds one constant table of commands and the functions that look a row up, word its shortcut,
 * judge whether it is available and run it. A key press goes through commandForKey(), which turns
 * it into a Command; runCommand() then fetches that command's row, checks that its target exists
 * and calls its action with the workspace, the active project and the hooks. The actions are plain
 * function pointers without state of their own, so whatever they need arrives in the
 * CommandContext. Lookup by command relies on the rows standing in the order of the enum, and
 * lookup by key on the earliest matching row winning.
 */
#include "workspace/commands.h"

#include "workspace/window_modes.h"
#include "workspace/workspace.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One step of the zoom keys and buttons; out undoes in.
constexpr double ZOOM_IN_STEP = 1.25;
// The reciprocal of the step above: 1.25 × 0.8 = 1, so one press each way returns to the same
// zoom. Change the two together.
constexpr double ZOOM_OUT_STEP = 0.8;
// How far the arrows move the selection, in board units; with Shift, the far step.
constexpr double NUDGE_STEP = 1;
constexpr double NUDGE_FAR_STEP = 10;

// How far More opaque and Less opaque change the opacity, in percent.
constexpr int OPACITY_STEP = 10;

// Shorthands for the table's key lists: a modifier joined by | with a Qt::Key makes a
// QKeyCombination. A key without a modifier has to be wrapped in QKeyCombination by hand.
constexpr Qt::KeyboardModifier CTRL = Qt::ControlModifier;
constexpr Qt::KeyboardModifier SHIFT = Qt::ShiftModifier;

// Moves the selection by a step: the nudge commands' action, one per direction and distance.
template <double DX, double DY> void nudge(const CommandContext& c)
{
    // The step comes in as template arguments because a row's action is a bare function pointer,
    // which cannot carry captured values. Negative DX is left and negative DY is up. The project
    // is used unchecked: rows with this action must have the target SelectedItems, for which
    // runCommand() has already made sure of it.
    c.doc->nudgeSelected(DX, DY);
}

// Turns the selection clockwise by an angle in degrees: the turn commands' action.
template <double DEGREES> void turn(const CommandContext& c)
{
    // A negative angle turns the other way: the counter-clockwise row passes -90.
    c.doc->turnSelected(DEGREES);
}

// The row of a digit key that sets the selection's opacity.
template <Command COMMAND, int PERCENT> CommandRow opacityRow(Qt::Key digit)
{
    // Label and opacity both come from PERCENT, so they cannot drift apart: 30 gives "Opacity 30%"
    // and sets 0.3. As a template argument PERCENT needs no capture, which lets the lambda convert
    // to CommandAction. The digit is passed separately because it does not follow from the number:
    // 100 is on the 0 key.
    return {.command = COMMAND,
            .label = u"Opacity %1%"_s.arg(PERCENT),
            .keys = {QKeyCombination(digit)},
            .showsKey = true,
            .target = Target::SelectedItems,
            .action = [](const CommandContext& c) { c.doc->setOpacity(PERCENT / 100.0); },
            .group = KeyGroup::Images};
}

// Zooms by a factor about the middle of the viewport, since a key or button, unlike a pointer, has
// no place of its own on the board.
template <double FACTOR> void zoomBy(const CommandContext& c)
{
    // Dividing by 2.0 rather than 2 keeps the half: a width of 801 gives 400.5.
    const Viewport viewport = c.workspace.viewport();
    c.doc->zoomAt(FACTOR, QPointF(viewport.w / 2.0, viewport.h / 2.0));
}

// Turns one of the window's modes, through the host's window: the window commands' action.
template <Command MODE> void windowCommand(const CommandContext& c)
{
    // The project in the context is not used here. The rows with this action keep the default
    // target, Workspace, so they run with no project open, when that pointer is null.
    runWindowCommand(MODE, c.workspace);
}

// Builds the rows, then fills in their shortcut texts. A new command needs its row at the same
// position as its enumerator, or every lookup by command from there on gives the wrong row. Fields
// a row leaves out take CommandRow's defaults: board scope, no needs, the workspace as target, no
// action and the Edit group. The fields that are named must follow the order in which the struct
// declares them.
QList<CommandRow> makeTable()
{
    using C = Command;
    using T = Target;
    using Context = const CommandContext&;
    // The first key of a row is the one menus and tooltips show, so the order within a key list
    // matters as well: Zoom in lists Ctrl with Plus before Ctrl with Equal and is shown as
    // "Ctrl++".
    QList<CommandRow> rows{
        {.command = C::NewProject,
         .label = u"New project"_s,
         .keys = {CTRL | Qt::Key_T, CTRL | Qt::Key_N},
         .showsKey = true,
         .action = [](Context c) { c.workspace.newDoc(); },
         .group = KeyGroup::Projects},
        {.command = C::CloseProject,
         .label = u"Close"_s,
         .keys = {CTRL | Qt::Key_W, CTRL | Qt::Key_F4},
         .showsKey = true,
         .target = T::Project,
         .action = [](Context c) { c.workspace.close(c.doc); },
         .group = KeyGroup::Projects},
        {.command = C::Open,
         .label = u"Open project or images"_s,
         .keys = {CTRL | Qt::Key_O},
         .showsKey = true,
         .action = [](Context c) { c.workspace.openDialog(); },
         .group = KeyGroup::Projects},
        {.command = C::Save,
         .label = u"Save"_s,
         .keys = {CTRL | Qt::Key_S},
         .showsKey = true,
         .needs = Needs::Idle,
         .action = [](Context c) { c.workspace.save(c.doc); },
         .group = KeyGroup::Projects},
        {.command = C::SaveAs,
         .label = u"Save as"_s,
         .keys = {CTRL | SHIFT | Qt::Key_S},
         .showsKey = true,
         .needs = Needs::Idle,
         .action = [](Context c) { c.workspace.save(c.doc, true); },
         .group = KeyGroup::Projects},
        {.command = C::NextProject,
         .label = u"Next project"_s,
         .keys = {CTRL | Qt::Key_Tab, CTRL | Qt::Key_PageDown},
         .action = [](Context c) { c.workspace.cycle(1); },
         .group = KeyGroup::Projects},
        {.command = C::PreviousProject,
         .label = u"Previous project"_s,
         .keys = {CTRL | SHIFT | Qt::Key_Tab, CTRL | Qt::Key_PageUp},
         .action = [](Context c) { c.workspace.cycle(-1); },
         .group = KeyGroup::Projects},
        {.command = C::Undo,
         .label = u"Undo"_s,
         .keys = {CTRL | Qt::Key_Z},
         .target = T::Project,
         .action = [](Context c) { c.doc->undo(); }},
        {.command = C::Redo,
         .label = u"Redo"_s,
         .keys = {CTRL | SHIFT | Qt::Key_Z, CTRL | Qt::Key_Y},
         .target = T::Project,
         .action = [](Context c) { c.doc->redo(); }},
        {.command = C::SelectAll,
         .label = u"Select all"_s,
         .keys = {CTRL | Qt::Key_A},
         .showsKey = true,
         .needs = Needs::Items,
         .target = T::Project,
         .action = [](Context c) { c.doc->selectAll(); }},
        {.command = C::Deselect,
         .label = u"Select none"_s,
         .keys = {QKeyCombination(Qt::Key_Escape)},
         .target = T::Project,
         .action = [](Context c) { c.doc->select({}); }},
        {.command = C::Copy,
         .label = u"Copy image"_s,
         .keys = {CTRL | Qt::Key_C},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.workspace.copySelected(); }},
        {.command = C::Paste,
         .label = u"Paste"_s,
         .keys = {CTRL | Qt::Key_V},
         .standardKey = QKeySequence::Paste,
         .action = [](Context c) { c.workspace.paste(); }},
        {.command = C::Duplicate,
         .label = u"Duplicate"_s,
         .keys = {CTRL | Qt::Key_D},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->duplicateSelected(); }},
        {.command = C::Delete,
         .label = u"Delete"_s,
         .keys = {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Backspace)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->deleteSelected(); }},
        {.command = C::NudgeLeft,
         .label = u"Move left"_s,
         .keys = {QKeyCombination(Qt::Key_Left)},
         .target = T::SelectedItems,
         .action = nudge<-NUDGE_STEP, 0.0>},
        {.command = C::NudgeRight,
         .label = u"Move right"_s,
         .keys = {QKeyCombination(Qt::Key_Right)},
         .target = T::SelectedItems,
         .action = nudge<NUDGE_STEP, 0.0>},
        {.command = C::NudgeUp,
         .label = u"Move up"_s,
         .keys = {QKeyCombination(Qt::Key_Up)},
         .target = T::SelectedItems,
         .action = nudge<0.0, -NUDGE_STEP>},
        {.command = C::NudgeDown,
         .label = u"Move down"_s,
         .keys = {QKeyCombination(Qt::Key_Down)},
         .target = T::SelectedItems,
         .action = nudge<0.0, NUDGE_STEP>},
        {.command = C::NudgeLeftFar,
         .label = u"Move far left"_s,
         .keys = {SHIFT | Qt::Key_Left},
         .target = T::SelectedItems,
         .action = nudge<-NUDGE_FAR_STEP, 0.0>},
        {.command = C::NudgeRightFar,
         .label = u"Move far right"_s,
         .keys = {SHIFT | Qt::Key_Right},
         .target = T::SelectedItems,
         .action = nudge<NUDGE_FAR_STEP, 0.0>},
        {.command = C::NudgeUpFar,
         .label = u"Move far up"_s,
         .keys = {SHIFT | Qt::Key_Up},
         .target = T::SelectedItems,
         .action = nudge<0.0, -NUDGE_FAR_STEP>},
        {.command = C::NudgeDownFar,
         .label = u"Move far down"_s,
         .keys = {SHIFT | Qt::Key_Down},
         .target = T::SelectedItems,
         .action = nudge<0.0, NUDGE_FAR_STEP>},
        {.command = C::BringToFront,
         .label = u"Bring to front"_s,
         .keys = {QKeyCombination(Qt::Key_PageUp)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->bringToFront(); }},
        {.command = C::SendToBack,
         .label = u"Send to back"_s,
         .keys = {QKeyCombination(Qt::Key_PageDown)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->sendToBack(); }},
        {.command = C::ResetSize,
         .label = u"Original size"_s,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->resetSize(); },
         .group = KeyGroup::Images},
        {.command = C::FitAll,
         .label = u"Fit all"_s,
         .keys = {CTRL | Qt::Key_0},
         .showsKey = true,
         .target = T::Project,
         .action = [](Context c) { c.doc->fit(c.workspace.viewport(), false); },
         .group = KeyGroup::View},
        {.command = C::ActualSize,
         .label = u"Zoom 100%"_s,
         .keys = {CTRL | Qt::Key_1},
         .showsKey = true,
         .target = T::Project,
         .action = [](Context c) { c.doc->setZoom(1, c.workspace.viewport()); },
         .group = KeyGroup::View},
        // Fits the selection, or every item when none is selected.
        {.command = C::ZoomToSelection,
         .label = u"Zoom to image"_s,
         .keys = {CTRL | Qt::Key_2},
         .showsKey = true,
         .target = T::Project,
         .action = [](Context c) { c.doc->fit(c.workspace.viewport(), true); },
         .group = KeyGroup::View},
        {.command = C::ZoomIn,
         .label = u"Zoom in"_s,
         .keys = {CTRL | Qt::Key_Plus, CTRL | Qt::Key_Equal},
         .showsKey = true,
         .target = T::Project,
         .action = zoomBy<ZOOM_IN_STEP>,
         .group = KeyGroup::View},
        {.command = C::ZoomOut,
         .label = u"Zoom out"_s,
         .keys = {CTRL | Qt::Key_Minus},
         .showsKey = true,
         .target = T::Project,
         .action = zoomBy<ZOOM_OUT_STEP>,
         .group = KeyGroup::View},
        {.command = C::Rename,
         .label = u"Rename project"_s,
         .keys = {QKeyCombination(Qt::Key_F2)},
         .target = T::Project,
         .action =
             [](Context c) {
                 // Calling an empty std::function throws, and runCommand() passes a set of empty
                 // hooks when its caller gives none, so each hook is tested before the call.
                 if (c.hooks.startRename)
                     c.hooks.startRename(c.doc);
             },
         .group = KeyGroup::Projects},
        {.command = C::About,
         .label = u"About Olvarent"_s,
         .keys = {QKeyCombination(Qt::Key_F1), CTRL | Qt::Key_F1},
         .showsKey = true,
         .scope = KeyScope::Window,
         .action =
             [](Context c) {
                 // Takes no project, and the row's target is the workspace, so the hook is called
                 // with or without an open project.
                 if (c.hooks.openAbout)
                     c.hooks.openAbout();
             },
         .group = KeyGroup::Window},
        {.command = C::PickColour,
         .label = u"Pick colour"_s,
         .keys = {QKeyCombination(Qt::Key_I)},
         .showsKey = true,
         .target = T::Project,
         .action =
             [](Context c) {
                 // Reached only with a project open, but without regard to the selection.
                 if (c.hooks.startPicking)
                     c.hooks.startPicking();
             },
         .group = KeyGroup::View},
        {.command = C::ToggleAnimation,
         .label = u"Pause animation"_s,
         .keys = {QKeyCombination(Qt::Key_P)},
         .showsKey = true,
         .action =
             [](Context c) { c.workspace.setAnimationPaused(!c.workspace.animationPaused()); },
         .group = KeyGroup::View},
        {.command = C::AlwaysOnTop,
         .label = u"Always on top"_s,
         .scope = KeyScope::Window,
         .action = windowCommand<C::AlwaysOnTop>,
         .group = KeyGroup::Window},
        {.command = C::FullScreen,
         .label = u"Full screen"_s,
         .keys = {QKeyCombination(Qt::Key_F11)},
         .showsKey = true,
         .scope = KeyScope::Window,
         .action = windowCommand<C::FullScreen>,
         .group = KeyGroup::Window},
        {.command = C::MoreTransparent,
         .label = u"More transparent"_s,
         .keys = {QKeyCombination(Qt::Key_F9)},
         .showsKey = true,
         .scope = KeyScope::Window,
         .action = windowCommand<C::MoreTransparent>,
         .group = KeyGroup::Window},
        {.command = C::LessTransparent,
         .label = u"Less transparent"_s,
         .keys = {QKeyCombination(Qt::Key_F10)},
         .showsKey = true,
         .scope = KeyScope::Window,
         .action = windowCommand<C::LessTransparent>,
         .group = KeyGroup::Window},
        {.command = C::ClickThrough,
         .label = u"Click-through"_s,
         .scope = KeyScope::Window,
         .action = windowCommand<C::ClickThrough>,
         .group = KeyGroup::Window},
        {.command = C::TurnClockwise,
         .label = u"Turn clockwise"_s,
         .keys = {QKeyCombination(Qt::Key_R)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = turn<90.0>,
         .group = KeyGroup::Images},
        {.command = C::TurnCounterClockwise,
         .label = u"Turn counter-clockwise"_s,
         .keys = {SHIFT | Qt::Key_R},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = turn<-90.0>,
         .group = KeyGroup::Images},
        {.command = C::Turn180,
         .label = u"Turn 180\u00b0"_s,
         .target = T::SelectedItems,
         .action = turn<180.0>,
         .group = KeyGroup::Images},
        {.command = C::MirrorHorizontally,
         .label = u"Mirror horizontally"_s,
         .keys = {QKeyCombination(Qt::Key_H)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->mirrorSelected(Mirror::Horizontally); },
         .group = KeyGroup::Images},
        {.command = C::MirrorVertically,
         .label = u"Mirror vertically"_s,
         .keys = {QKeyCombination(Qt::Key_V)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->mirrorSelected(Mirror::Vertically); },
         .group = KeyGroup::Images},
        {.command = C::Crop,
         .label = u"Crop"_s,
         .keys = {QKeyCombination(Qt::Key_C)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action =
             [](Context c) {
                 // The target SelectedItems means that something is selected by the time the hook
                 // runs; the hook gets no arguments and has to find the selection itself.
                 if (c.hooks.startCrop)
                     c.hooks.startCrop();
             },
         .group = KeyGroup::Images},
        {.command = C::ResetCrop,
         .label = u"Reset crop"_s,
         .keys = {SHIFT | Qt::Key_C},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->resetCrop(); },
         .group = KeyGroup::Images},
        {.command = C::ToggleGrey,
         .label = u"Show in grey"_s,
         .keys = {QKeyCombination(Qt::Key_G)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->setGrey(!c.doc->selectedAllGrey()); },
         .group = KeyGroup::Images},
        opacityRow<C::Opacity10, 10>(Qt::Key_1),
        opacityRow<C::Opacity20, 20>(Qt::Key_2),
        opacityRow<C::Opacity30, 30>(Qt::Key_3),
        opacityRow<C::Opacity40, 40>(Qt::Key_4),
        opacityRow<C::Opacity50, 50>(Qt::Key_5),
        opacityRow<C::Opacity60, 60>(Qt::Key_6),
        opacityRow<C::Opacity70, 70>(Qt::Key_7),
        opacityRow<C::Opacity80, 80>(Qt::Key_8),
        opacityRow<C::Opacity90, 90>(Qt::Key_9),
        opacityRow<C::Opacity100, 100>(Qt::Key_0),
        {.command = C::MoreOpaque,
         .label = u"More opaque"_s,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->stepOpacity(OPACITY_STEP); },
         .group = KeyGroup::Images},
        {.command = C::LessOpaque,
         .label = u"Less opaque"_s,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->stepOpacity(-OPACITY_STEP); },
         .group = KeyGroup::Images},
        {.command = C::ResetImage,
         .label = u"Reset image"_s,
         .keys = {QKeyCombination(Qt::Key_X)},
         .showsKey = true,
         .target = T::SelectedItems,
         .action = [](Context c) { c.doc->resetImage(); },
         .group = KeyGroup::Images},
        // "?" is what the key produces, Shift with "/" on most layouts.
        {.command = C::KeyboardHelp,
         .label = u"Keyboard shortcuts"_s,
         .keys = {QKeyCombination(Qt::Key_Question)},
         .showsKey = true,
         .action =
             [](Context c) {
                 // Runs without a project too, as the row names no target.
                 if (c.hooks.openKeyHelp)
                     c.hooks.openKeyHelp();
             },
         .group = KeyGroup::Window},
        {.command = C::Reserved,
         .keys = {CTRL | Qt::Key_P, CTRL | Qt::Key_F, CTRL | Qt::Key_G, CTRL | Qt::Key_R,
                  CTRL | Qt::Key_U, CTRL | Qt::Key_J, CTRL | Qt::Key_H, QKeyCombination(Qt::Key_F3),
                  CTRL | Qt::Key_F3, QKeyCombination(Qt::Key_F5), CTRL | Qt::Key_F5,
                  QKeyCombination(Qt::Key_F7), CTRL | Qt::Key_F7}},
    };
    // A second pass over the finished list, by non-const reference so that the text lands in the
    // row itself. Deriving it here keeps the shown shortcut in step with the keys.
    for (CommandRow& row : rows) {
        // A row can have keys and still show none: Undo answers to Ctrl+Z but keeps an empty
        // shortcut. The emptiness test guards first(), which must not be called on an empty list.
        if (row.showsKey && !row.keys.isEmpty())
            row.shortcut = shortcutText(row.keys.first());
    }
    return rows;
}

// Finds the row that lists exactly this combination, modifiers included, or null when there is
// none. Should two rows list the same keys, the earlier one wins and the later one is never
// reached through them.
const CommandRow* rowFor(QKeyCombination key)
{
    const QList<CommandRow>& rows = commandTable();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const CommandRow& row) { return row.keys.contains(key); });
    // The pointer leads into the static table, which is never changed after it is built, so it
    // stays valid for as long as the program runs.
    return found == rows.end() ? nullptr : &*found;
}

} // namespace

// The table is built on the first call and shared from then on, so its strings and key texts are
// made once.
const QList<CommandRow>& commandTable()
{
    // Being const, the list cannot be detached or reallocated, which keeps the references and
    // pointers handed out by the lookups valid.
    static const QList<CommandRow> table = makeTable();
    return table;
}

// Uses the enumerator's value as the index instead of searching: Command::Open is 2 and so gives
// the third row. Nothing checks that the row found carries the command asked for.
const CommandRow& commandRow(Command command)
{
    return commandTable()[qsizetype(command)];
}

QString shortcutText(QKeyCombination key)
{
    // Qt's portable names, which are the menu's but for Page Down.
    QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    // Ctrl with Page Down comes from Qt as "Ctrl+PgDown" and leaves as "Ctrl+PgDn"; text without
    // that word passes unchanged.
    text.replace(u"PgDown"_s, u"PgDn"_s);
    return text;
}

// Goes by the row's shortcut text, not its keys, so Undo gives just "Undo" although it has a key.
QString commandTip(Command command)
{
    const CommandRow& row = commandRow(command);
    return row.shortcut.isEmpty() ? row.label : row.label + u" ("_s + row.shortcut + u')';
}

// Takes a snapshot: it does not follow later changes, so it has to be taken anew whenever
// availability is judged again.
CommandState commandState(const Workspace& workspace)
{
    const Doc* doc = workspace.active();
    // With no active project the first test fails and hasItems is false, without touching the null
    // pointer.
    return CommandState{doc && !doc->items().isEmpty(), workspace.busy()};
}

// Judges the row's needs alone. The target is left to runCommand(), so a command on the selection
// counts as enabled here even when nothing is selected. In turn runCommand() does not look at the
// needs: a caller that wants them respected asks here first.
bool commandEnabled(Command command, const CommandState& state)
{
    // There is no default case, so compilers can warn when a new kind of need is not handled.
    switch (commandRow(command).needs) {
    case Needs::Items:
        return state.hasItems;
    case Needs::Idle:
        return !state.busy;
    case Needs::Nothing:
        break;
    }
    return true;
}

// Tries the three readings from the most specific to the loosest and returns at the first hit.
std::optional<Command> commandForKey(const KeyPress& key)
{
    // Wrapped as a sequence of one key, the form in which Qt lists a platform's standard bindings.
    const QKeySequence reported(key.reported);
    // Rows without a standard key are skipped by the test for UnknownKey. This is how Shift+Insert
    // pastes on platforms that bind it so, although no row lists it.
    for (const CommandRow& row : commandTable()) {
        if (row.standardKey != QKeySequence::UnknownKey &&
            QKeySequence::keyBindings(row.standardKey).contains(reported))
            return row.command;
    }
    // Comes before Shift is dropped, so that Shift+R turns counter-clockwise instead of falling
    // through to the row for R alone.
    if (const CommandRow* row = rowFor(key.pressed))
        return row->command;
    const Qt::KeyboardModifiers modifiers = key.pressed.keyboardModifiers();
    // Without Shift the last lookup would only repeat the one that has just failed.
    if (!(modifiers & Qt::ShiftModifier))
        return std::nullopt;
    // Drops Shift and keeps the other modifiers: Ctrl+Shift+D becomes Ctrl+D and duplicates.
    // Characters typed with Shift depend on this step, as with "?", which arrives as Shift with
    // Key_Question while its row lists the key alone.
    if (const CommandRow* row =
            rowFor(QKeyCombination(modifiers & ~Qt::ShiftModifier, key.pressed.key())))
        return row->command;
    // No value means that no row knows the key. A reserved key does return a command, Reserved, so
    // the caller can tell a key that is taken from one that is free.
    return std::nullopt;
}

// The active project is fetched once, so the checks and the action work on the same one.
void runCommand(Command command, Workspace& workspace, const CommandHooks& hooks)
{
    const CommandRow& row = commandRow(command);
    Doc* doc = workspace.active();
    // Has to come before the selection test, which uses the project without checking it: past this
    // line it can be null only for a command whose target is the workspace.
    if (row.target != Target::Workspace && !doc)
        return;
    if (row.target == Target::SelectedItems && doc->selection().isEmpty())
        return;
    // Reserved has no action, so running it does nothing. The context is a temporary that holds
    // references and ends with this statement, so an action must not keep it for later.
    if (row.action)
        row.action(CommandContext{workspace, doc, hooks});
}
