// The views' one way to tell assistive technology that something changed (a description, a
// selection, a live text): the event goes to Qt's accessibility layer, and to the listener set
// here. Qt passes events on only while a reader is active, which on the offscreen platform never
// happens, so the views' tests stand in for a reader with a listener. Free functions; UI thread.
#pragma once

#include <QAccessible>

// Hears every event told, whether or not a reader is active.
using ReaderListener = void (*)(QAccessibleEvent* event);

void tellReaders(QAccessibleEvent& event);

// Sets the listener (none for null) and gives the one it replaces.
ReaderListener listenAsReader(ReaderListener listener);
