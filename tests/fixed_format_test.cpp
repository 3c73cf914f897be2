#include "fixed_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string fixed(double value, int precision)
{
    char text[fixed_max_chars];
    return std::string(text, format_fixed(text, value, precision));
}

TEST(FormatFixed, WritesWhatPrintfWrites)
{
    struct row {
        double value;
        int precision;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const row rows[] = {
        {0.0, 9, "0.000000000"},
        {-0.0, 9, "-0.000000000"},
        {-0.0, 5, "-0.00000"},
        {1.0 / 1024, 9, "0.000976562"},    // exact tie 0.0009765625: to even
        {0.015625, 5, "0.01562"},          // exact tie: to even
        {0.046875, 5, "0.04688"},          // exact tie: to even, upwards
        {-1e-12, 9, "-0.000000000"},       // the sign stays on what rounds to zero
        {0.9999999996, 9, "1.000000000"},  // carries into the integer part
        {3390.0, 9, "3390.000000000"},
        {-5.5, 5, "-5.50000"},
        {1e22, 5, "10000000000000000000000.00000"},
        {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
        {inf, 9, "inf"},
        {-inf, 5, "-inf"},
        {nan, 9, "nan"},
        {std::copysign(nan, -1.0), 5, "-nan"},
    };
    for (const row& r : rows)
        EXPECT_EQ(fixed(r.value, r.precision), r.text) << "value " << r.value;
}

TEST(FormatFixed, FitsTheLargestValue)
{
    std::string text = fixed(-std::numeric_limits<double>::max(), 9);
    EXPECT_EQ(text.size(), 1 + 309 + 1 + 9u);
    EXPECT_LE(text.size(), fixed_max_chars);
    EXPECT_EQ(text.substr(0, 7), "-179769");
}

}  // namespace
