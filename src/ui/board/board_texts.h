// What the board holds, in words: the counts and the zoom that the status bar shows and that the
// board's description for assistive technology reads. Pure functions; UI thread.
#pragma once

#include <QString>

class Doc;
struct View;

// "images: n".
QString imagesText(const Doc& doc);

// "selected: m".
QString selectedText(const Doc& doc);

// The view's zoom in percent, rounded (halves upward).
int zoomPercent(const View& view);

// "Zoom: p%".
QString zoomText(int percent);

// "images: n, selected: m, Zoom: p%": the board summed up in one line that reads aloud well.
QString boardSummary(const Doc& doc);
