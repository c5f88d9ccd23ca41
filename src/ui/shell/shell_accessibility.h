// What assistive technology reads of the shell's custom-drawn views (the tab strip as a page tab
// list of page tabs, the status bar as a status bar of static texts, one per cell) and the one way
// the shell's views tell it of changes. Installed once for the process; the interfaces are made and
// owned by Qt's accessibility cache; UI thread. The toolbar, close, new-project and rename controls
// are real buttons and fields and carry their names themselves.
#pragma once

class QAccessibleEvent;

// Registers the shell's interface factory with Qt's accessibility layer; calling it again does
// nothing more.
void installShellAccessibility();

// Tells assistive technology of a change that the shell's own views announce. Qt drops every event
// while no platform accessibility is active, which the offscreen platform never is; a listener
// hears each event as well, whatever the platform.
void tellAccessibility(QAccessibleEvent& event);
using AccessibilityListener = void (*)(QAccessibleEvent* event);
// Sets the one listener of tellAccessibility(); null for none.
void setAccessibilityListener(AccessibilityListener listener);
