// Appends compact JSON tokens to a byte buffer: strings with only the escapes JSON requires and
// numbers in their shortest round-trip form. Stateless helpers; any thread.
#pragma once

#include <QByteArray>
#include <QString>

void appendJsonString(QByteArray& out, const QString& text);
// Shortest decimal text that reads back to the same double; whole numbers have no fraction part.
void appendJsonNumber(QByteArray& out, double value);
