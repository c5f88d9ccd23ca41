// How olvarent-tool writes what comes from a file into its plain-text output: text that cannot
// steer a terminal, numbers in the file's own shortest form. Pure functions; the tool's main
// thread.
#pragma once

#include <QString>

// The text with every control character (C0, DEL, C1) written as \uXXXX, so that a name stored in
// a project cannot move the cursor, clear the screen or start a new line of the output.
QString printableText(const QString& text);

// The number as a project file writes it: "1", "0.5", "1e+21".
QString plainNumber(double value);
