// Property: format_exact writes exactly the bytes of std::to_chars without a
// precision for every binary64 and every binary32 (the shortest digits that
// read back to the value, the closest of them, fixed or scientific as
// to_chars chooses), and for every 32-bit integer those of to_chars of the
// integer; and a list writes each of its values so, followed by its
// separator. The formatter finds the digits with its own 128-bit arithmetic,
// so a wrong power of ten, rounding or interval end shows up here as a
// different text.
//
// Input: eight bytes, a binary64's bit pattern (little-endian), then four, a
// binary32's and a 32-bit integer's; a shorter input is padded with zeros.
// The three also form one line of a list, the binary64 as its leading field,
// written on every list path this processor has.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "output/exact_format.h"
#include "fuzz_check.h"

namespace {

template <typename Number>
std::string to_chars_text(Number value)
{
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    FUZZ_CHECK(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

std::string exact_text(double value, value_kind kind)
{
    char text[exact_room];
    char* end = format_exact(text, value, kind);
    FUZZ_CHECK(end > text && static_cast<std::size_t>(end - text) <= exact_max_chars);
    return std::string(text, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    unsigned char input[12] = {};
    std::memcpy(input, data, size < sizeof input ? size : sizeof input);
    std::uint64_t bits64 = 0;
    std::uint32_t bits32 = 0;
    for (int i = 7; i >= 0; --i)
        bits64 = bits64 << 8 | input[i];
    for (int i = 11; i >= 8; --i)
        bits32 = bits32 << 8 | input[i];
    const double value = std::bit_cast<double>(bits64);
    const float single = std::bit_cast<float>(bits32);
    const std::int32_t integer = static_cast<std::int32_t>(bits32);

    // to_chars writes NaNs and infinities as the converter does too.
    const std::string expected64 = to_chars_text(value);
    const std::string expected32 = to_chars_text(single);
    const std::string expected_integer = to_chars_text(integer);
    FUZZ_CHECK(exact_text(value, value_kind::binary64) == expected64);
    FUZZ_CHECK(exact_text(single, value_kind::binary32) == expected32);
    FUZZ_CHECK(exact_text(integer, value_kind::integer) == expected_integer);

    // The list on every path this processor has.
    const double line[] = {value, single, single};
    for (exact_path path : {exact_path::portable, exact_path::avx2, exact_path::avx512}) {
        if (!exact_path_supported(path))
            continue;
        char list[3 * (exact_max_chars + 1) + exact_room];
        const char* end = format_exact_list(list, line, 3, 3, 1, value_kind::binary32, path);
        FUZZ_CHECK(std::string_view(list, static_cast<std::size_t>(end - list)) ==
                   expected64 + "," + expected32 + "," + expected32 + "\n");
    }
    return 0;
}
