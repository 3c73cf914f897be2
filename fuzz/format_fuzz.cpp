// Property: format_fixed writes exactly the bytes of snprintf's "%.*f" for every
// binary64 value and every precision it accepts. The formatter does its own
// integer arithmetic on the exact value, so a wrong carry, tie or shift shows up
// here as a difference in one digit.
//
// Input: eight bytes of the value (little-endian bit pattern), then one byte
// whose remainder by 10 is the precision; a shorter input is padded with zeros.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fixed_format.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    unsigned char input[9] = {};
    std::memcpy(input, data, size < sizeof input ? size : sizeof input);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | input[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    const int precision = input[8] % 10;

    char expected[fixed_max_chars + 1];
    const int length = std::snprintf(expected, sizeof expected, "%.*f", precision, value);
    FUZZ_CHECK(length > 0 && static_cast<std::size_t>(length) <= fixed_max_chars);
    char text[fixed_max_chars];
    const char* end = format_fixed(text, value, precision);
    FUZZ_CHECK(std::string_view(text, static_cast<std::size_t>(end - text)) == expected);
    return 0;
}
