// The base look shared by every view of the shell: the user-interface font at a pixel size and the
// line height. Free functions; UI thread.
#pragma once

#include <QFont>

inline constexpr double LINE_HEIGHT = 1.4;

// "Segoe UI" where installed, else the platform's user-interface font, else any sans-serif font,
// at the given pixel size (13 px unless a view says otherwise).
QFont baseFont(int pixelSize = 13);
