/*
 * Splits the window commands into switches for a mode and steps of the opacity, the latter being
 * whatever modeOf does not know. Describing a command and running it take the same path: no host
 * modes, then a reason from the platform, then a mode, then opacity. Keep the two in step, or a
 * menu will offer something other than what the command does.
 */
#include "workspace/window_modes.h"

#include "workspace/workspace.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// None means an opacity step to both callers, so a new mode command must get its case here or it
// will change the opacity instead.
std::optional<WindowMode> modeOf(Command command)
{
    switch (command) {
    case Command::AlwaysOnTop:
        return WindowMode::OnTop;
    case Command::FullScreen:
        return WindowMode::FullScreen;
    case Command::ClickThrough:
        return WindowMode::ClickThrough;
    default:
        return std::nullopt;
    }
}

int opacityDirection(Command command)
{
    return command == Command::MoreTransparent ? -1 : 1;
}

QString opacityText(int percent)
{
    return u"Window opacity %1%"_s.arg(percent);
}

} // namespace

WindowCommandState windowCommandState(Command command, const WindowModes* modes)
{
    WindowCommandState state;
    state.toolTip = commandTip(command);
    if (!modes) {
        state.toolTip = u"This window cannot do that"_s;
        return state;
    }
    if (const QString reason = modes->unavailable(command); !reason.isEmpty()) {
        state.toolTip = reason;
        return state;
    }
    if (const std::optional<WindowMode> mode = modeOf(command)) {
        state.enabled = true;
        state.checked = modes->isOn(*mode);
        return state;
    }
    const int now = modes->opacity();
    // At a limit the clamp gives the same value back, which disables the command: 20 stepped down
    // stays 20.
    state.enabled = steppedOpacity(now, opacityDirection(command)) != now;
    state.toolTip += u" \u00b7 "_s + opacityText(now);
    return state;
}

int steppedOpacity(int percent, int direction)
{
    // A value off the steps (set by someone else) moves to the next step in that direction.
    const int onStep = direction < 0 ? (percent + OPACITY_STEP - 1) / OPACITY_STEP * OPACITY_STEP
                                     : percent / OPACITY_STEP * OPACITY_STEP;
    // Rounding goes against the direction first, so a value between steps moves less than a full
    // step: 55 going down becomes 60, then 50; going up it becomes 50, then 60.
    return std::clamp(onStep + direction * OPACITY_STEP, OPACITY_MIN, OPACITY_MAX);
}

void runWindowCommand(Command command, Workspace& workspace)
{
    WindowModes* modes = workspace.bridge().windowModes();
    if (!modes)
        return;
    if (const QString reason = modes->unavailable(command); !reason.isEmpty()) {
        workspace.flash(reason);
        return;
    }
    if (const std::optional<WindowMode> mode = modeOf(command)) {
        modes->setOn(*mode, !modes->isOn(*mode));
        return;
    }
    const int next = steppedOpacity(modes->opacity(), opacityDirection(command));
    modes->setOpacity(next);
    workspace.flash(opacityText(next));
}
