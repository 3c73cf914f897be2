#include "fixed_format.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Fallback for what the integer path below does not cover: infinities, NaNs
// and magnitudes from 2^64 up. The standard library's fixed formatting is
// exact and writes the same bytes as printf.
char* format_fixed_slow(char* out, double value, int precision)
{
    return std::to_chars(out, out + fixed_max_chars, value, std::chars_format::fixed, precision).ptr;
}

#ifdef __SIZEOF_INT128__

__extension__ typedef unsigned __int128 uint128;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t powers_of_ten[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// Writes the `count` lowest decimal digits of `n`, leading zeros included, so
// that the last one lands just before `end`.
inline void write_digits_before(char* end, std::uint64_t n, int count)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count != 0)
        end[-1] = static_cast<char>('0' + n % 10);
}

// The same, unrolled for a count known when compiling: groups of four digits
// split into their two pairs independently, which keeps the chain of dependent
// divisions short.
template <int count>
inline void write_digits_before(char* end, std::uint64_t n)
{
    if constexpr (count >= 4) {
        const std::uint64_t group = n % 10000;
        std::memcpy(end - 4, digit_pairs + 2 * (group / 100), 2);
        std::memcpy(end - 2, digit_pairs + 2 * (group % 100), 2);
        write_digits_before<count - 4>(end - 4, n / 10000);
    } else if constexpr (count >= 2) {
        std::memcpy(end - 2, digit_pairs + 2 * (n % 100), 2);
        write_digits_before<count - 2>(end - 2, n / 100);
    } else if constexpr (count == 1) {
        end[-1] = static_cast<char>('0' + n);
    }
}

// Writes the decimals: exactly `precision` digits of `fraction`.
inline void write_decimals_before(char* end, std::uint64_t fraction, int precision)
{
    switch (precision) {
    case 9:
        return write_digits_before<9>(end, fraction);
    case 5:
        return write_digits_before<5>(end, fraction);
    default:
        return write_digits_before(end, fraction, precision);
    }
}

inline int decimal_length(std::uint64_t n)
{
    // 1233 / 4096 is just above log10(2): from the bit width this guesses the
    // digit count or one too many, and the table settles which.
    int bits = 64 - __builtin_clzll(n | 1);
    int guess = (bits * 1233) >> 12;
    return guess + (guess == 0 || n >= powers_of_ten[guess]);
}

#endif

}  // namespace

char* format_fixed(char* out, double value, int precision)
{
#ifdef __SIZEOF_INT128__
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased_exponent == 0x7ff)
        return format_fixed_slow(out, value, precision);

    // |value| = mantissa * 2^exponent, exactly.
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased_exponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased_exponent - 1075;
    }

    std::uint64_t integer = 0;
    std::uint64_t fraction = 0;  // the decimals, as an integer below 10^precision
    const std::uint64_t scale = powers_of_ten[precision];
    // Round half to even on the exact remainder; the last digit written is the
    // integer's when there are no decimals.
    auto round = [&](bool above_half, bool at_half) {
        const std::uint64_t last = precision == 0 ? integer : fraction;
        if (above_half || (at_half && (last & 1) != 0)) {
            if (++fraction == scale) {
                fraction = 0;
                ++integer;
            }
        }
    };
    if (exponent >= 0) {
        // 2^11 * 2^53 = 2^64: from there on the integer part needs wider arithmetic.
        if (exponent > 11)
            return format_fixed_slow(out, value, precision);
        integer = mantissa << exponent;
    } else if (exponent >= -64) {
        // The fraction bits, aligned as a 64-bit binary fraction (exact, as at
        // most 64 of them remain), times 10^precision: the high word holds the
        // decimals, the low word the rest in units of 2^-64.
        const int shift = -exponent;
        std::uint64_t binary_fraction = mantissa;
        if (shift < 64) {
            integer = mantissa >> shift;
            binary_fraction = mantissa << (64 - shift);
        }
        const uint128 scaled = uint128{binary_fraction} * scale;
        fraction = static_cast<std::uint64_t>(scaled >> 64);
        const std::uint64_t rest = static_cast<std::uint64_t>(scaled);
        const std::uint64_t half = std::uint64_t{1} << 63;
        round(rest > half, rest == half);
    } else if (exponent > -128) {
        // |value| < 2^-11: only fraction bits, up to 53 of them below 2^-64.
        // Their product with 10^precision stays under 2^53 * 2^30.
        const int shift = -exponent;
        const uint128 scaled = uint128{mantissa} * scale;
        fraction = static_cast<std::uint64_t>(scaled >> shift);
        const uint128 rest = scaled & ((uint128{1} << shift) - 1);
        const uint128 half = uint128{1} << (shift - 1);
        round(rest > half, rest == half);
    }
    // Otherwise |value| < 2^53 * 2^-128 = 2^-75: even at 9 decimals far below
    // half of the last one, so it rounds to zero (and 128-bit shifts would not
    // reach it).

    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    const int integer_digits = decimal_length(integer);
    p += integer_digits;
    write_digits_before(p, integer, integer_digits);
    if (precision == 0)
        return p;
    *p++ = '.';
    p += precision;
    write_decimals_before(p, fraction, precision);
    return p;
#else
    return format_fixed_slow(out, value, precision);
#endif
}
