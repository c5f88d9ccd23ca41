// The theme of the window's frame (title bar and border), the one part of the window that the
// program does not draw itself. Free function; UI thread.
#pragma once

#include "workspace/host_bridge.h"

#include <QWidget>

#include <optional>

// Gives the window's frame the light or dark theme, or the system's setting for none. Only
// Windows draws the frame in either theme; elsewhere the frame is the window manager's and this
// does nothing.
void applyFrameTheme(QWidget& window, std::optional<WindowTheme> theme);
