/*
 * Hands each accessibility event to Qt first and then, in the same call, to the one listener held
 * here.
 */
#include "ui/board/reader_events.h"

namespace {

ReaderListener g_listener = nullptr;

} // namespace

void tellReaders(QAccessibleEvent& event)
{
    QAccessible::updateAccessibility(&event);
    if (g_listener)
        g_listener(&event);
}

ReaderListener listenAsReader(ReaderListener listener)
{
    const ReaderListener before = g_listener;
    g_listener = listener;
    return before;
}
