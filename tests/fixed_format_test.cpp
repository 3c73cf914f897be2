#include "fixed_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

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
        // Around 2^64, where the integer part leaves 64 bits.
        {18446744073709549568.0, 5, "18446744073709549568.00000"},  // 2^64 - 2^11
        {18446744073709551616.0, 5, "18446744073709551616.00000"},  // 2^64
        // Around half of the last decimal: 2^-31 is below 0.5e-9, 2^-30 above.
        {0x1p-31, 9, "0.000000000"},
        {0x1p-30, 9, "0.000000001"},
        {-0x1p-30, 9, "-0.000000001"},
        {0x1p-12, 9, "0.000244141"},  // 0.000244140625: fraction bits reach 2^-64
        {0x1p-12, 5, "0.00024"},
        // No decimals: no point, and ties still go to even.
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {-0.4, 0, "-0"},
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

// Random values of every class that needs its own path or rounding case. The
// sequence depends only on the seed.
class value_source {
public:
    double next()
    {
        switch (pick(12)) {
        case 0:
        case 1:  // any bit pattern: every exponent, NaN payloads, both signs
            return from_bits(engine_());
        case 2:  // k / 2^n: exact ties at n = precision + 1, exact short fractions otherwise
            return signed_(static_cast<double>(engine_() >> pick(64)) * std::ldexp(1.0, -static_cast<int>(pick(70))));
        case 3: {  // one unit in the last place around such a value
            double v = static_cast<double>((engine_() >> pick(64)) | 1) * std::ldexp(1.0, -static_cast<int>(pick(70)));
            return signed_(pick(2) != 0 ? std::nextafter(v, 0.0) : std::nextafter(v, INFINITY));
        }
        case 4: {  // the nearest values to (j + 1/2) / 10^p and their neighbours
            const double tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
            double j = static_cast<double>(engine_() >> pick(64)) + 0.5;
            double v = j / tens[pick(10)];
            return signed_(nudge(v));
        }
        case 5:  // around half of the last decimal, the edge of rounding to zero
            return signed_(nudge(pick(2) != 0 ? 5e-10 : 5e-6));
        case 6:  // below half of the last decimal (2^-31 < 0.5e-9): rounds to zero
            return signed_(std::ldexp(uniform(), -31 - static_cast<int>(pick(1000))));
        case 7:  // subnormal
            return from_bits((engine_() & 0x800fffffffffffffULL));
        case 8:  // huge, around and above 2^64
            return signed_(std::ldexp(1.0 + uniform(), 60 + static_cast<int>(pick(964))));
        case 9:  // integers, many with every bit of the mantissa used
            return signed_(static_cast<double>(engine_() >> pick(64)));
        case 10: {  // zero, infinity, NaN
            const double specials[] = {0.0, INFINITY, NAN};
            return signed_(specials[pick(3)]);
        }
        default:  // the magnitudes of real spectra
            return signed_(std::pow(10.0, -3.0 + 8.0 * uniform()));
        }
    }

private:
    std::uint64_t pick(std::uint64_t n) { return engine_() % n; }
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    double signed_(double v) { return pick(2) != 0 ? -v : v; }
    double nudge(double v)
    {
        switch (pick(3)) {
        case 0:
            return std::nextafter(v, 0.0);
        case 1:
            return std::nextafter(v, INFINITY);
        default:
            return v;
        }
    }
    static double from_bits(std::uint64_t bits)
    {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    std::mt19937_64 engine_{20240611};
};

// How many values the comparison with printf checks; SPECROW_FORMAT_TEST_VALUES
// raises it for a long run by hand.
unsigned long long values_to_compare()
{
    const char* text = std::getenv("SPECROW_FORMAT_TEST_VALUES");
    if (text == nullptr || *text == '\0')
        return 1000000;
    return std::strtoull(text, nullptr, 10);
}

TEST(FormatFixed, AgreesWithPrintfOnValuesOfEveryClass)
{
    const unsigned long long count = values_to_compare();
    value_source source;
    int failures = 0;
    for (unsigned long long i = 0; i < count && failures < 20; ++i) {
        const double value = source.next();
        for (int precision : {9, 5}) {
            char expected[fixed_max_chars + 1];
            std::snprintf(expected, sizeof expected, "%.*f", precision, value);
            char text[fixed_max_chars];
            const char* end = format_fixed(text, value, precision);
            const std::string_view written(text, static_cast<std::size_t>(end - text));
            if (written != expected) {
                ADD_FAILURE() << "value " << std::hexfloat << value << " precision " << precision
                              << ": printf " << expected << ", format_fixed " << written;
                ++failures;
            }
        }
    }
    RecordProperty("values", std::to_string(count));
}

}  // namespace
