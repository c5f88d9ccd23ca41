// The program's icon: the logo at the sizes the systems ask for, from the icon file built into
// the program (the same file the Windows executable carries). Free function; UI thread.
#pragma once

#include <QIcon>

// The logo as 16, 24, 32, 48, 64 and 256 px images.
QIcon appIcon();
