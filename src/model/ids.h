// Small numeric and identifier helpers shared by the whole board model. Free functions; newId may
// be called from any thread.
#pragma once

#include <QString>

#include <cstdint>

// A new identifier for a document, item or asset: the time in milliseconds, a counter shared by the
// whole run and a random part, each in base 36, with no separator.
QString newId();

// Writes a non-negative integer in base 36 with the digits 0-9 and a-z.
QString toBase36(std::uint64_t value);

// Up to four base-36 digits of the fraction k / 2^53, as many as its expansion has.
QString base36FractionDigits(std::uint64_t k53);

// The smaller of hi and the larger of lo and value.
double clamp(double value, double lo, double hi);

// Nearest whole number, halves toward positive infinity (2.5 -> 3, -2.5 -> -2).
double roundHalfUp(double value);
