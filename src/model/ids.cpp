#include "model/ids.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::uint64_t FRACTION_BITS = 53;
constexpr std::uint64_t FRACTION_MASK = (std::uint64_t{1} << FRACTION_BITS) - 1;

std::atomic<std::uint64_t> g_counter{0};
} // namespace

QString toBase36(std::uint64_t value)
{
    char buffer[16];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = DIGITS[value % 36];
        value /= 36;
    } while (value != 0);
    return QString::fromLatin1(p, end - p);
}

QString base36FractionDigits(std::uint64_t k53)
{
    // The fraction is k / 2^53; multiplying the integer numerator keeps every digit exact, which
    // repeated floating-point multiplication by 36 would not.
    QString digits;
    std::uint64_t k = k53 & FRACTION_MASK;
    while (k != 0 && digits.size() < 4) {
        k *= 36;
        digits += QLatin1Char(DIGITS[k >> FRACTION_BITS]);
        k &= FRACTION_MASK;
    }
    return digits;
}

QString newId()
{
    const auto now =
        static_cast<std::uint64_t>(std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch()));
    const std::uint64_t count = g_counter.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t random = QRandomGenerator::global()->generate64() >> (64 - FRACTION_BITS);
    return toBase36(now) + toBase36(count) + base36FractionDigits(random);
}

double clamp(double value, double lo, double hi)
{
    return std::min(hi, std::max(lo, value));
}

double roundHalfUp(double value)
{
    // floor(value + 0.5) misrounds values just below one half (0.49999999999999994 + 0.5 rounds up
    // to 1 in double arithmetic); the distance to the floor is exact, so compare that instead.
    const double lower = std::floor(value);
    const double result = (value - lower >= 0.5) ? lower + 1.0 : lower;
    return result + 0.0; // turns a negative zero into zero
}
