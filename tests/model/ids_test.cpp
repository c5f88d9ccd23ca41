#include "model/ids.h"

#include <QDateTime>

#include <cmath>
#include <gtest/gtest.h>

namespace {

std::uint64_t fromBase36(const QString& text)
{
    return text.toULongLong(nullptr, 36);
}

TEST(Ids, Base36IntegersAndFractions)
{
    EXPECT_EQ(toBase36(0), "0");
    EXPECT_EQ(toBase36(35), "z");
    EXPECT_EQ(toBase36(36), "10");
    EXPECT_EQ(toBase36(1'700'000'000'000), "loyw3v28");

    const std::uint64_t one = std::uint64_t{1} << 53;
    EXPECT_EQ(base36FractionDigits(0), "");        // 0 has no digits after the point
    EXPECT_EQ(base36FractionDigits(one / 2), "i"); // 0.5 = 18/36 ends after one digit
    EXPECT_EQ(base36FractionDigits(one / 4), "9");
    EXPECT_EQ(base36FractionDigits(one - 1), "zzzz"); // just below 1: four digits, no more
    // 1/3 in base 36 is exactly 0.c
    EXPECT_EQ(base36FractionDigits(one / 3), "bzzz"); // one/3 is truncated, so just below 0.c
}

TEST(Ids, NewIdCarriesTimeSharedCounterAndRandomPart)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString a = newId();
    const QString b = newId();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    for (const QString& id : {a, b}) {
        for (const QChar c : id)
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) << id.toStdString();
        // 8 time digits for any date of this era, then the counter, then up to 4 random digits.
        const auto time = qint64(fromBase36(id.left(8)));
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
    }
    EXPECT_NE(a, b);
    // The random part has four digits except with a vanishing chance; the counter sits between.
    const auto counterOf = [](const QString& id) { return fromBase36(id.mid(8, id.size() - 12)); };
    EXPECT_EQ(counterOf(b), counterOf(a) + 1);
}

TEST(Ids, Clamp)
{
    EXPECT_EQ(clamp(5, 0.02, 32), 5);
    EXPECT_EQ(clamp(0.01, 0.02, 32), 0.02);
    EXPECT_EQ(clamp(40, 0.02, 32), 32);
}

TEST(Ids, RoundHalfUpTowardPositiveInfinity)
{
    const struct
    {
        double in;
        double out;
    } cases[] = {
        {2.5, 3}, {-2.5, -2}, {1.5, 2}, {-1.5, -1}, {0.49999999999999994, 0},
        {2.4, 2}, {-2.6, -3}, {7, 7},   {-0.4, 0},  {4503599627370497.0, 4503599627370497.0},
    };
    for (const auto& c : cases) {
        const double r = roundHalfUp(c.in);
        EXPECT_EQ(r, c.out) << c.in;
        EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.in;
    }
}

} // namespace
