// The window's modes for this run (always on top, full screen, opacity, click-through) as the
// window commands see them: the interface the host implements on its window, what each command
// offers and what it does. Nothing here is remembered between runs. UI thread.
#pragma once

#include "workspace/commands.h"

#include <QString>

class Workspace;

enum class WindowMode { OnTop, FullScreen, ClickThrough };

class WindowModes
{
public:
    virtual ~WindowModes() = default;

    virtual bool isOn(WindowMode mode) const = 0;
    virtual void setOn(WindowMode mode, bool on) = 0;
    // The whole window's opacity, frame included, in percent.
    virtual int opacity() const = 0;
    virtual void setOpacity(int percent) = 0;
    // Why this platform cannot do what the command does, for its tooltip; empty when it can.
    virtual QString unavailable(Command command) const = 0;
};

// Opacity steps down from 100 % to no less than 20 %, so the board never vanishes.
inline constexpr int OPACITY_STEP = 10;
inline constexpr int OPACITY_MIN = 20;
inline constexpr int OPACITY_MAX = 100;

// What a window command offers in a menu: whether it can be chosen, whether it is a mode that is
// on, and its tooltip (the reason when the platform cannot do it).
struct WindowCommandState
{
    bool enabled = false;
    bool checked = false;
    QString toolTip;
};
// Without the host's window modes (a window of tests) every window command is disabled.
WindowCommandState windowCommandState(Command command, const WindowModes* modes);

// The opacity one step more (direction -1) or less (+1) transparent, within the limits.
int steppedOpacity(int percent, int direction);

// Runs a window command on the workspace's window. One the platform cannot do, or one past its
// limit, changes nothing; the status bar tells why, since a key gives no other answer.
void runWindowCommand(Command command, Workspace& workspace);
