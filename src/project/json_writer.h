// Appends compact JSON tokens to a byte buffer: strings with only the escapes JSON requires and
// numbers in their shortest round-trip form. Stateless helpers; any thread.
#pragma once

#include <QByteArray>
#include <QString>

void appendJsonString(QByteArray& out, const QString& text);
// Shortest decimal text that reads back to the same double, laid out as JavaScript writes numbers:
// plain decimals from 1e-6 up to below 1e21 ("100000000000000000000", "0.000001"), exponent form
// beyond ("1e+21", "1.5e-7"). Negative zero, infinities and NaN are written as 0.
void appendJsonNumber(QByteArray& out, double value);
