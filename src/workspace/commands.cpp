#include "workspace/commands.h"

#include "workspace/window_modes.h"
#include "workspace/workspace.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One step of the zoom keys and buttons; out undoes in.
constexpr double ZOOM_IN_STEP = 1.25;
constexpr double ZOOM_OUT_STEP = 0.8;
// How far the arrows move the selection, in board units; with Shift, the far step.
constexpr double NUDGE_STEP = 1;
constexpr double NUDGE_FAR_STEP = 10;

constexpr Qt::KeyboardModifier CTRL = Qt::ControlModifier;
constexpr Qt::KeyboardModifier SHIFT = Qt::ShiftModifier;

QList<CommandRow> makeTable()
{
    using C = Command;
    return {
        {C::NewProject, u"New project"_s, u"Ctrl+T"_s, {CTRL | Qt::Key_T, CTRL | Qt::Key_N}},
        {C::CloseProject, u"Close"_s, u"Ctrl+W"_s, {CTRL | Qt::Key_W, CTRL | Qt::Key_F4}},
        {C::Open, u"Open project or images"_s, u"Ctrl+O"_s, {CTRL | Qt::Key_O}},
        {.command = C::Save,
         .label = u"Save"_s,
         .shortcut = u"Ctrl+S"_s,
         .keys = {CTRL | Qt::Key_S},
         .needs = Needs::Idle},
        {.command = C::SaveAs,
         .label = u"Save as"_s,
         .shortcut = u"Ctrl+Shift+S"_s,
         .keys = {CTRL | SHIFT | Qt::Key_S},
         .needs = Needs::Idle},
        {C::NextProject, u"Next project"_s, {}, {CTRL | Qt::Key_Tab, CTRL | Qt::Key_PageDown}},
        {C::PreviousProject,
         u"Previous project"_s,
         {},
         {CTRL | SHIFT | Qt::Key_Tab, CTRL | Qt::Key_PageUp}},
        {C::Undo, u"Undo"_s, {}, {CTRL | Qt::Key_Z}},
        {C::Redo, u"Redo"_s, {}, {CTRL | SHIFT | Qt::Key_Z, CTRL | Qt::Key_Y}},
        {.command = C::SelectAll,
         .label = u"Select all"_s,
         .shortcut = u"Ctrl+A"_s,
         .keys = {CTRL | Qt::Key_A},
         .needs = Needs::Items},
        {C::Deselect, u"Select none"_s, {}, {QKeyCombination(Qt::Key_Escape)}},
        {C::Copy, u"Copy image"_s, u"Ctrl+C"_s, {CTRL | Qt::Key_C}},
        {C::Paste, u"Paste"_s, {}, {CTRL | Qt::Key_V}, QKeySequence::Paste},
        {C::Duplicate, u"Duplicate"_s, u"Ctrl+D"_s, {CTRL | Qt::Key_D}},
        {C::Delete,
         u"Delete"_s,
         u"Del"_s,
         {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Backspace)}},
        {C::NudgeLeft, u"Move left"_s, {}, {QKeyCombination(Qt::Key_Left)}},
        {C::NudgeRight, u"Move right"_s, {}, {QKeyCombination(Qt::Key_Right)}},
        {C::NudgeUp, u"Move up"_s, {}, {QKeyCombination(Qt::Key_Up)}},
        {C::NudgeDown, u"Move down"_s, {}, {QKeyCombination(Qt::Key_Down)}},
        {C::NudgeLeftFar, u"Move far left"_s, {}, {SHIFT | Qt::Key_Left}},
        {C::NudgeRightFar, u"Move far right"_s, {}, {SHIFT | Qt::Key_Right}},
        {C::NudgeUpFar, u"Move far up"_s, {}, {SHIFT | Qt::Key_Up}},
        {C::NudgeDownFar, u"Move far down"_s, {}, {SHIFT | Qt::Key_Down}},
        {C::BringToFront, u"Bring to front"_s, u"PgUp"_s, {QKeyCombination(Qt::Key_PageUp)}},
        {C::SendToBack, u"Send to back"_s, u"PgDn"_s, {QKeyCombination(Qt::Key_PageDown)}},
        {C::ResetSize, u"Original size"_s, {}, {}},
        {C::FitAll, u"Fit all"_s, u"Ctrl+0"_s, {CTRL | Qt::Key_0}},
        {C::ActualSize, u"Zoom 100%"_s, u"Ctrl+1"_s, {CTRL | Qt::Key_1}},
        {C::ZoomToSelection, u"Zoom to image"_s, u"Ctrl+2"_s, {CTRL | Qt::Key_2}},
        {C::ZoomIn, u"Zoom in"_s, u"Ctrl++"_s, {CTRL | Qt::Key_Equal, CTRL | Qt::Key_Plus}},
        {C::ZoomOut, u"Zoom out"_s, u"Ctrl+-"_s, {CTRL | Qt::Key_Minus}},
        {C::Rename, u"Rename project"_s, {}, {QKeyCombination(Qt::Key_F2)}},
        {.command = C::About,
         .label = u"About Olvarent"_s,
         .shortcut = u"F1"_s,
         .keys = {QKeyCombination(Qt::Key_F1), CTRL | Qt::Key_F1},
         .scope = KeyScope::Window},
        {C::ToggleAnimation, u"Pause animation"_s, u"P"_s, {QKeyCombination(Qt::Key_P)}},
        {.command = C::AlwaysOnTop,
         .label = u"Always on top"_s,
         .shortcut = {},
         .keys = {},
         .scope = KeyScope::Window},
        {.command = C::FullScreen,
         .label = u"Full screen"_s,
         .shortcut = u"F11"_s,
         .keys = {QKeyCombination(Qt::Key_F11)},
         .scope = KeyScope::Window},
        {.command = C::MoreTransparent,
         .label = u"More transparent"_s,
         .shortcut = u"F9"_s,
         .keys = {QKeyCombination(Qt::Key_F9)},
         .scope = KeyScope::Window},
        {.command = C::LessTransparent,
         .label = u"Less transparent"_s,
         .shortcut = u"F10"_s,
         .keys = {QKeyCombination(Qt::Key_F10)},
         .scope = KeyScope::Window},
        {.command = C::ClickThrough,
         .label = u"Click-through"_s,
         .shortcut = {},
         .keys = {},
         .scope = KeyScope::Window},
        {C::Reserved,
         {},
         {},
         {CTRL | Qt::Key_P, CTRL | Qt::Key_F, CTRL | Qt::Key_G, CTRL | Qt::Key_R, CTRL | Qt::Key_U,
          CTRL | Qt::Key_J, CTRL | Qt::Key_H, QKeyCombination(Qt::Key_F3), CTRL | Qt::Key_F3,
          QKeyCombination(Qt::Key_F5), CTRL | Qt::Key_F5, QKeyCombination(Qt::Key_F7),
          CTRL | Qt::Key_F7}},
    };
}

const CommandRow* rowFor(QKeyCombination key)
{
    const QList<CommandRow>& rows = commandTable();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const CommandRow& row) { return row.keys.contains(key); });
    return found == rows.end() ? nullptr : &*found;
}

void zoomBy(Workspace& workspace, double factor)
{
    Doc* doc = workspace.active();
    if (!doc)
        return;
    const Viewport viewport = workspace.viewport();
    doc->zoomAt(factor, QPointF(viewport.w / 2.0, viewport.h / 2.0));
}

} // namespace

const QList<CommandRow>& commandTable()
{
    static const QList<CommandRow> table = makeTable();
    return table;
}

const CommandRow& commandRow(Command command)
{
    return commandTable()[qsizetype(command)];
}

QString commandTip(Command command)
{
    const CommandRow& row = commandRow(command);
    return row.shortcut.isEmpty() ? row.label : row.label + u" ("_s + row.shortcut + u')';
}

CommandState commandState(const Workspace& workspace)
{
    const Doc* doc = workspace.active();
    return CommandState{doc && !doc->items().isEmpty(), workspace.busy()};
}

bool commandEnabled(Command command, const CommandState& state)
{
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

std::optional<Command> commandForKey(const KeyPress& key)
{
    const QKeySequence reported(key.reported);
    for (const CommandRow& row : commandTable()) {
        if (row.standardKey != QKeySequence::UnknownKey &&
            QKeySequence::keyBindings(row.standardKey).contains(reported))
            return row.command;
    }
    if (const CommandRow* row = rowFor(key.pressed))
        return row->command;
    const Qt::KeyboardModifiers modifiers = key.pressed.keyboardModifiers();
    if (!(modifiers & Qt::ShiftModifier))
        return std::nullopt;
    if (const CommandRow* row =
            rowFor(QKeyCombination(modifiers & ~Qt::ShiftModifier, key.pressed.key())))
        return row->command;
    return std::nullopt;
}

void runCommand(Command command, Workspace& workspace, const CommandHooks& hooks)
{
    Doc* doc = workspace.active();
    const Viewport viewport = workspace.viewport();
    switch (command) {
    case Command::NewProject:
        workspace.newDoc();
        break;
    case Command::CloseProject:
        if (doc)
            workspace.close(doc);
        break;
    case Command::Open:
        workspace.openDialog();
        break;
    case Command::Save:
        workspace.save(doc);
        break;
    case Command::SaveAs:
        workspace.save(doc, true);
        break;
    case Command::NextProject:
        workspace.cycle(1);
        break;
    case Command::PreviousProject:
        workspace.cycle(-1);
        break;
    case Command::Undo:
        if (doc)
            doc->undo();
        break;
    case Command::Redo:
        if (doc)
            doc->redo();
        break;
    case Command::SelectAll:
        if (doc)
            doc->selectAll();
        break;
    case Command::Deselect:
        if (doc)
            doc->select({});
        break;
    case Command::Copy:
        workspace.copySelected();
        break;
    case Command::Paste:
        workspace.paste();
        break;
    case Command::Duplicate:
        if (doc)
            doc->duplicateSelected();
        break;
    case Command::Delete:
        if (doc)
            doc->deleteSelected();
        break;
    case Command::NudgeLeft:
        if (doc)
            doc->nudgeSelected(-NUDGE_STEP, 0);
        break;
    case Command::NudgeRight:
        if (doc)
            doc->nudgeSelected(NUDGE_STEP, 0);
        break;
    case Command::NudgeUp:
        if (doc)
            doc->nudgeSelected(0, -NUDGE_STEP);
        break;
    case Command::NudgeDown:
        if (doc)
            doc->nudgeSelected(0, NUDGE_STEP);
        break;
    case Command::NudgeLeftFar:
        if (doc)
            doc->nudgeSelected(-NUDGE_FAR_STEP, 0);
        break;
    case Command::NudgeRightFar:
        if (doc)
            doc->nudgeSelected(NUDGE_FAR_STEP, 0);
        break;
    case Command::NudgeUpFar:
        if (doc)
            doc->nudgeSelected(0, -NUDGE_FAR_STEP);
        break;
    case Command::NudgeDownFar:
        if (doc)
            doc->nudgeSelected(0, NUDGE_FAR_STEP);
        break;
    case Command::BringToFront:
        if (doc)
            doc->bringToFront();
        break;
    case Command::SendToBack:
        if (doc)
            doc->sendToBack();
        break;
    case Command::ResetSize:
        if (doc)
            doc->resetSize();
        break;
    case Command::FitAll:
        if (doc)
            doc->fit(viewport, false);
        break;
    case Command::ActualSize:
        if (doc)
            doc->setZoom(1, viewport);
        break;
    case Command::ZoomToSelection:
        if (doc)
            doc->fit(viewport, true);
        break;
    case Command::ZoomIn:
        zoomBy(workspace, ZOOM_IN_STEP);
        break;
    case Command::ZoomOut:
        zoomBy(workspace, ZOOM_OUT_STEP);
        break;
    case Command::Rename:
        if (doc && hooks.startRename)
            hooks.startRename(doc);
        break;
    case Command::About:
        if (hooks.openAbout)
            hooks.openAbout();
        break;
    case Command::ToggleAnimation:
        workspace.setAnimationPaused(!workspace.animationPaused());
        break;
    case Command::AlwaysOnTop:
    case Command::FullScreen:
    case Command::MoreTransparent:
    case Command::LessTransparent:
    case Command::ClickThrough:
        runWindowCommand(command, workspace);
        break;
    case Command::Reserved:
        break;
    }
}
