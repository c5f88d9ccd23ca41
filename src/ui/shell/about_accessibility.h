// How assistive technology reads the About dialog: a dialog named after the program whose area is
// its box (the veil around it is nothing to read), its texts as static texts in reading order, the
// link a link that carries its address and can be pressed, and the logo hidden (it only repeats
// the name). The interfaces are made by Qt's accessibility layer when a reader first asks for
// them; UI thread.
#pragma once

class QWidget;

// Keeps a widget that only decorates out of what readers present: it reports itself invisible,
// with no name.
void hideFromReaders(QWidget* widget);

// Lets Qt's accessibility layer make the About dialog's interfaces; installing it more than once
// installs it once.
void installAboutAccessibility();
