// The texts of the status bar's cells, derived from the workspace and the active project. Pure
// functions; UI thread.
#pragma once

#include "ui/board/board_texts.h"

#include <QPointF>
#include <QString>

#include <optional>

class Doc;
class Workspace;

// The number rounded to the nearest whole number, halves upward, in plain decimal; never "-0".
QString roundedText(double value);

// "X: x    Y: y" (four ordinary spaces) for a world point; empty without one.
QString pointerText(const std::optional<QPointF>& pointer);

// "w × h" of the one selected item, then "  (original W × H)" when its image is known; empty for a
// selection of zero or of two or more items, or without a project.
QString selectionInfo(const Doc* doc);

// imagesText, three non-breaking spaces, selectedText.
QString countsText(const Doc& doc);

// The workspace's notice, else the project's file path, else "Unsaved project".
QString messageText(const Workspace& workspace, const Doc& doc);

// "Modified" or "Saved".
QString savedStateText(const Doc& doc);

// The text as drawn: each run of ordinary spaces becomes one space and each non-breaking space
// becomes a space of its own.
QString displayedText(const QString& text);
