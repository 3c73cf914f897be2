#include "output/exact_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string exact(double value, value_kind kind)
{
    char text[exact_room];
    return std::string(text, format_exact(text, value, kind));
}

// What the formatter must write: std::to_chars without a precision, of the
// value as a binary64 or converted to binary32.
std::string to_chars_text(double value, value_kind kind)
{
    char text[64];
    const std::to_chars_result result = kind == value_kind::binary32
                                            ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                                            : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

const char* kind_name(value_kind kind) { return kind == value_kind::binary32 ? "binary32" : "binary64"; }

// Every list path this processor has, by name.
struct path_row {
    exact_path path;
    const char* name;
};

std::vector<path_row> supported_paths()
{
    std::vector<path_row> paths;
    for (const path_row& row : {path_row{exact_path::portable, "portable"}, path_row{exact_path::avx2, "avx2"},
                                path_row{exact_path::avx512, "avx512"}})
        if (exact_path_supported(row.path))
            paths.push_back(row);
    return paths;
}

// Compares the formatter with to_chars on every value, one at a time and in
// lists on every path this processor has; reports the first 20 that differ.
class to_chars_comparison {
public:
    ~to_chars_comparison()
    {
        for (value_kind kind : {value_kind::binary64, value_kind::binary32})
            check_lists(kind);
    }
    void check(double value, value_kind kind)
    {
        const std::string expected = to_chars_text(value, kind);
        const std::string written = exact(value, kind);
        if (written != expected && failures_++ < 20)
            ADD_FAILURE() << kind_name(kind) << " " << std::hexfloat << value << ": to_chars " << expected
                          << ", format_exact " << written;
        std::vector<double>& pending = pending_[kind == value_kind::binary32];
        pending.push_back(value);
        if (pending.size() == 4096)
            check_lists(kind);
    }
    // The value, its negation and the values up to two steps either side.
    void check_around(double value, value_kind kind)
    {
        for (double sign : {1.0, -1.0}) {
            if (kind == value_kind::binary32) {
                const float centre = static_cast<float>(sign * value);
                float down = centre, up = centre;
                check(centre, kind);
                for (int step = 0; step < 2; ++step) {
                    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
                    up = std::nextafter(up, std::numeric_limits<float>::infinity());
                    check(down, kind);
                    check(up, kind);
                }
            } else {
                const double centre = sign * value;
                double down = centre, up = centre;
                check(centre, kind);
                for (int step = 0; step < 2; ++step) {
                    down = std::nextafter(down, -std::numeric_limits<double>::infinity());
                    up = std::nextafter(up, std::numeric_limits<double>::infinity());
                    check(down, kind);
                    check(up, kind);
                }
            }
        }
    }
    int failures() const { return failures_; }

private:
    // The values not yet checked in lists: binary64, binary32.
    std::vector<double> pending_[2];
    int failures_ = 0;

    void check_lists(value_kind kind)
    {
        std::vector<double>& pending = pending_[kind == value_kind::binary32];
        std::string expected;
        for (double value : pending)
            expected += to_chars_text(value, kind) + ",";
        std::vector<char> text(pending.size() * (exact_max_chars + 1) + exact_room);
        for (const path_row& row : supported_paths()) {
            const char* end = format_exact_list(text.data(), pending.data(), pending.size(), 0, 0, kind, row.path);
            if (std::string(static_cast<const char*>(text.data()), end) == expected)
                continue;
            // The values that differ, each alone in a list.
            for (double value : pending) {
                char one[exact_max_chars + 1 + exact_room];
                const std::string written(one, format_exact_list(one, &value, 1, 0, 0, kind, row.path));
                const std::string wanted = to_chars_text(value, kind) + ",";
                if (written != wanted && failures_++ < 20)
                    ADD_FAILURE() << kind_name(kind) << " " << std::hexfloat << value << ": to_chars " << wanted
                                  << ", the list on " << row.name << " " << written;
            }
        }
        pending.clear();
    }
};

// How many random bit patterns the comparison with to_chars checks;
// SPECROW_EXACT_TEST_VALUES raises it for a long run by hand.
unsigned long long patterns_to_compare()
{
    const char* text = std::getenv("SPECROW_EXACT_TEST_VALUES");
    if (text == nullptr || *text == '\0')
        return 4000000;
    return std::strtoull(text, nullptr, 10);
}

struct text_row {
    double value;
    value_kind kind;
    const char* text;
};

// Texts written by hand, one row for each turn the formatter can take.
TEST(FormatExact, WritesTheShortestText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const value_kind b64 = value_kind::binary64, b32 = value_kind::binary32, integer = value_kind::integer;
    const text_row rows[] = {
        {0.0, b64, "0"},
        {-0.0, b64, "-0"},
        {-0.0, b32, "-0"},
        {inf, b64, "inf"},
        {-inf, b32, "-inf"},
        {nan, b64, "nan"},
        {std::copysign(nan, -1.0), b64, "-nan"},
        {0.1, b64, "0.1"},
        {0.1f, b32, "0.1"},        // the binary32 read back, not 0.10000000149011612
        {0.1f, b64, "0.10000000149011612"},
        {1.0 / 3, b64, "0.3333333333333333"},
        {2.0 / 3, b64, "0.6666666666666666"},  // the closer of two 16-digit texts
        {123.456, b64, "123.456"},
        {-2.5, b64, "-2.5"},
        {3390.0, b64, "3390"},     // whole numbers below 2^53 take the short way
        {1e15, b64, "1e+15"},      // "1000000000000000" is longer
        {10000.0, b64, "10000"},   // as long as "1e+04": fixed on a tie
        {100000.0, b64, "1e+05"},
        {1200000.0, b64, "1200000"},  // as long as "1.2e+06"
        {12000000.0, b64, "1.2e+07"},
        {0.001, b64, "0.001"},     // as long as "1e-03"
        {0.0001, b64, "1e-04"},
        {0.00012, b64, "0.00012"},  // as long as "1.2e-04"
        {0.000012, b64, "1.2e-05"},
        {1.5e-7, b64, "1.5e-07"},
        {1e100, b64, "1e+100"},
        {1.5e-300, b64, "1.5e-300"},
        {1e22, b64, "1e+22"},
        {1e23, b64, "1e+23"},      // 99999999999999991611392, but 1e23 reads back to it
        // From 2^53 up, a whole number in fixed notation is written with its
        // exact digits, as printf would, not its shortest ones and zeros.
        {0x1p60, b64, "1152921504606846976"},
        {0x1p70, b64, "1180591620717411303424"},  // as long as 1.1805916207174113e+21
        {123456789012345678901.0, b64, "123456789012345683968"},
        {0x1p40, b32, "1099511627776"},  // as long as 1.0995116e+12
        {16777218.0, b32, "16777218"},
        {9007199254740994.0, b64, "9007199254740994"},
        // The ends of the ranges.
        {std::numeric_limits<double>::max(), b64, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), b64, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), b64, "5e-324"},
        {2 * std::numeric_limits<double>::denorm_min(), b64, "1e-323"},
        {std::numeric_limits<float>::max(), b32, "3.4028235e+38"},
        {std::numeric_limits<float>::min(), b32, "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), b32, "1e-45"},
        // Integers as integers.
        {-12.0, integer, "-12"},
        {0.0, integer, "0"},
        {2147483647.0, integer, "2147483647"},
        {-2147483648.0, integer, "-2147483648"},
    };
    for (const text_row& row : rows)
        EXPECT_EQ(exact(row.value, row.kind), row.text) << std::hexfloat << row.value;
}

// The values where an interval's ends, a format's limits or the special
// cases lie, with their neighbours.
TEST(FormatExact, AgreesWithToCharsOnSpecialValues)
{
    to_chars_comparison comparison;
    for (value_kind kind : {value_kind::binary64, value_kind::binary32}) {
        for (double value : {0.0, 1.0, 0.1, 0.5, 2.0 / 3, 1e-3, 1e-4, 1e15, 1e16, 1e21, 1e22, 1e23, 0x1p53,
                             0x1p24, 0x1p74})
            comparison.check_around(value, kind);
        comparison.check(std::numeric_limits<double>::infinity(), kind);
        comparison.check(-std::numeric_limits<double>::infinity(), kind);
        comparison.check(std::numeric_limits<double>::quiet_NaN(), kind);
        comparison.check(-std::numeric_limits<double>::quiet_NaN(), kind);
    }
    for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(),
                         std::nextafter(std::numeric_limits<double>::min(), 0.0)})
        comparison.check_around(value, value_kind::binary64);
    for (float value : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min(),
                        std::nextafter(std::numeric_limits<float>::min(), 0.0f)})
        comparison.check_around(value, value_kind::binary32);
    // The smallest subnormals, whose shortest texts have one or two digits.
    for (std::uint64_t bits = 1; bits < 100000; ++bits) {
        comparison.check(std::bit_cast<double>(bits), value_kind::binary64);
        comparison.check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)), value_kind::binary32);
    }
}

// Powers of two are where an interval is lopsided: the next value down is half
// as far as the next one up.
TEST(FormatExact, AgreesWithToCharsOnEveryPowerOfTwo)
{
    to_chars_comparison comparison;
    for (int exponent = -1074; exponent <= 1023; ++exponent)
        comparison.check_around(std::ldexp(1.0, exponent), value_kind::binary64);
    for (int exponent = -149; exponent <= 127; ++exponent)
        comparison.check_around(std::ldexp(1.0f, exponent), value_kind::binary32);
}

// Beside a power of ten, the shortest text changes length and the interval
// holds a decimal one digit shorter, or not.
TEST(FormatExact, AgreesWithToCharsBesideEveryPowerOfTen)
{
    to_chars_comparison comparison;
    for (int exponent = -323; exponent <= 308; ++exponent)
        comparison.check_around(std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr),
                                value_kind::binary64);
    for (int exponent = -45; exponent <= 38; ++exponent)
        comparison.check_around(std::strtof(("1e" + std::to_string(exponent)).c_str(), nullptr),
                                value_kind::binary32);
}

// Random bit patterns cover every exponent evenly; the second value of each
// pair keeps a random significand at the converter's magnitudes, where most
// texts are fixed with a point.
TEST(FormatExact, AgreesWithToCharsOnRandomBitPatterns)
{
    const unsigned long long count = patterns_to_compare();
    std::mt19937_64 engine(20250301);
    to_chars_comparison comparison;
    for (unsigned long long i = 0; i < count && comparison.failures() < 20; ++i) {
        const std::uint64_t bits = engine();
        const double value = std::bit_cast<double>(bits);
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 16));
        comparison.check(value, value_kind::binary64);
        comparison.check(single, value_kind::binary32);
        const double ordinary = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 64) - 80);
        comparison.check(ordinary, value_kind::binary64);
    }
    RecordProperty("values", std::to_string(count));
}

// SPECROW_EXACT_TEST_ALL_BINARY32=1: every one of the 2^32 binary32 values,
// a run of some minutes by hand.
TEST(FormatExact, AgreesWithToCharsOnEveryBinary32)
{
    const char* text = std::getenv("SPECROW_EXACT_TEST_ALL_BINARY32");
    if (text == nullptr || std::string(text) != "1")
        GTEST_SKIP() << "SPECROW_EXACT_TEST_ALL_BINARY32=1 runs it";
    to_chars_comparison comparison;
    for (std::uint64_t bits = 0; bits <= 0xffffffff && comparison.failures() < 20; ++bits)
        comparison.check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)), value_kind::binary32);
}

struct list_row {
    value_kind kind;
    std::size_t fields;
    std::size_t binary64_leading;
    std::vector<double> values;
    const char* text;
};

// A list is its values as format_exact writes them, each with its separator,
// the leading fields of each line as binary64 whatever the kind.
TEST(FormatExact, ListsWriteEachValueWithItsSeparator)
{
    const list_row rows[] = {
        {value_kind::binary32, 3, 1, {0.1f, 0.1f, 1e-7f, 1e300, -0.1f, 0.0},
         "0.10000000149011612,0.1,1e-07\n1e+300,-0.1,0\n"},
        {value_kind::integer, 2, 1, {0.5, -12.0, 0x1p70, 7.0}, "0.5,-12\n1180591620717411303424,7\n"},
        {value_kind::binary64, 0, 0, {1e-7, 3390.0, -0.0}, "1e-07,3390,-0,"},
    };
    for (const path_row& path : supported_paths()) {
        for (const list_row& row : rows) {
            std::vector<char> text(row.values.size() * (exact_max_chars + 1) + exact_room);
            char* end = format_exact_list(text.data(), row.values.data(), row.values.size(), row.fields,
                                          row.binary64_leading, row.kind, path.path);
            EXPECT_EQ(std::string(text.data(), end), row.text) << path.name;
        }
    }
}

// The lists take the fastest path this processor has; the portable one is
// everywhere, the vector ones on x86-64 alone.
TEST(FormatExact, TakesTheFastestPath)
{
    EXPECT_TRUE(exact_path_supported(exact_path::portable));
    EXPECT_TRUE(exact_path_supported(best_exact_path()));
    if (exact_path_supported(exact_path::avx512)) {
        EXPECT_EQ(best_exact_path(), exact_path::avx512);
    } else if (exact_path_supported(exact_path::avx2)) {
        EXPECT_EQ(best_exact_path(), exact_path::avx2);
    }
#if !defined(__x86_64__) && !defined(_M_X64)
    EXPECT_FALSE(exact_path_supported(exact_path::avx2));
    EXPECT_FALSE(exact_path_supported(exact_path::avx512));
#endif
}

// A list formats its values in blocks, the decimals of a block first: on
// random values, ordinary ones and values its quick path leaves to the
// rounding to odd (whole numbers, halves, powers of two, zeros, NaNs), mixed
// within each block, every text is still what to_chars writes.
TEST(FormatExact, ListsAgreeWithToChars)
{
    std::mt19937_64 engine(20251231);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = engine();
        switch (bits % 8) {
        case 0:
            values.push_back(std::bit_cast<double>(bits));
            break;
        case 1:
            values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 40) - (1 << 23)) / 2);
            break;
        case 2:
            values.push_back(std::ldexp(1.0, static_cast<int>(bits >> 3) % 2000 - 1000));
            break;
        case 3:
            values.push_back(bits & 8 ? 0.0 : std::numeric_limits<double>::quiet_NaN());
            break;
        default:
            values.push_back(std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits >> 4) % 64 - 80));
        }
    }
    for (value_kind kind : {value_kind::binary64, value_kind::binary32}) {
        const std::size_t fields = 7, leading = kind == value_kind::binary64 ? 0 : 2;
        std::string expected;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t field = i % fields;
            // A binary32 field holds a value read as a binary32.
            if (field >= leading && kind == value_kind::binary32)
                values[i] = static_cast<float>(values[i]);
            expected += to_chars_text(values[i], field < leading ? value_kind::binary64 : kind);
            expected += field + 1 == fields ? '\n' : ',';
        }
        std::vector<char> text(values.size() * (exact_max_chars + 1) + exact_room);
        for (const path_row& path : supported_paths()) {
            const char* end =
                format_exact_list(text.data(), values.data(), values.size(), fields, leading, kind, path.path);
            const std::string written(static_cast<const char*>(text.data()), end);
            if (written != expected) {
                std::size_t at = 0;
                while (at < written.size() && at < expected.size() && written[at] == expected[at])
                    ++at;
                ADD_FAILURE() << kind_name(kind) << " on " << path.name
                              << ": the list differs from to_chars at character " << at << ": "
                              << written.substr(at > 30 ? at - 30 : 0, 60) << " against "
                              << expected.substr(at > 30 ? at - 30 : 0, 60);
            }
        }
    }
}

}  // namespace
