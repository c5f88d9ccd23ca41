/*
 * Compares the text appendJsonNumber writes with fixed expectations. Finite values go through a
 * table and are also read back with strtod, while the values in the second test have to come out
 * as a bare 0.
 */
#include "project/json_writer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct NumberCase
{
    double value;
    const char* text;
};

// Every case reads back to the value it was written from; the text is the one JavaScript gives.
TEST(JsonWriter, NumbersTakeTheirShortestJavaScriptForm)
{
    // The rows sit on both sides of the changes in notation: 0.000001 stays decimal where 1e-7
    // takes an exponent, and 1e20 is written out in full where 1e21 is not.
    const NumberCase cases[] = {
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {5e-5, "0.00005"},
        {1.25e-6, "0.00000125"},
        {1e20, "100000000000000000000"},
        {123456789012345683968.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {-1e-7, "-1e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.5, "-1.5"},
        {100, "100"},
        {0.5, "0.5"},
        {1234.5678, "1234.5678"},
        {-123456.0, "-123456"},
    };
    for (const NumberCase& c : cases) {
        QByteArray out;
        appendJsonNumber(out, c.value);
        EXPECT_EQ(out, QByteArray(c.text)) << c.text;
        EXPECT_EQ(std::strtod(out.constData(), nullptr), c.value) << c.text;
    }
}

TEST(JsonWriter, NumbersWithoutAJsonFormAreWrittenAsZero)
{
    for (const double value :
         {-0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // Starting with a bracket shows that the number is appended and what the buffer already
        // held is kept.
        QByteArray out("[");
        appendJsonNumber(out, value);
        EXPECT_EQ(out, QByteArray("[0")) << value;
    }
}

} // namespace
