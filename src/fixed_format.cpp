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

    std::uint64_t integer;
    std::uint64_t fraction = 0;  // the decimals, as an integer below 10^precision
    const std::uint64_t scale = powers_of_ten[precision];
    if (exponent >= 0) {
        // 2^11 * 2^53 = 2^64: from there on the integer part needs wider arithmetic.
        if (exponent > 11)
            return format_fixed_slow(out, value, precision);
        integer = mantissa << exponent;
    } else if (exponent > -128) {
        const int shift = -exponent;
        // Integer part and fraction bits: |value| = integer + fraction_bits / 2^shift.
        integer = 0;
        std::uint64_t fraction_bits = mantissa;
        if (shift < 64) {
            integer = mantissa >> shift;
            fraction_bits = mantissa & ((std::uint64_t{1} << shift) - 1);
        }
        // The fraction times 10^precision: under 2^53 * 2^30, no overflow.
        const uint128 scaled = uint128{fraction_bits} * scale;
        const uint128 low_mask = (uint128{1} << shift) - 1;
        fraction = static_cast<std::uint64_t>(scaled >> shift);
        const uint128 remainder = scaled & low_mask;
        const uint128 half = uint128{1} << (shift - 1);
        // Round half to even, on the exact remainder; the last digit written
        // is the integer's when there are no decimals.
        const std::uint64_t last = precision == 0 ? integer : fraction;
        if (remainder > half || (remainder == half && (last & 1) != 0)) {
            if (++fraction == scale) {
                fraction = 0;
                ++integer;
            }
        }
    } else {
        // |value| < 2^-75: even at 9 decimals far below half of the last one,
        // so it rounds to zero (and 128-bit shifts would not reach it).
        integer = 0;
    }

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
    write_digits_before(p, fraction, precision);
    return p;
#else
    return format_fixed_slow(out, value, precision);
#endif
}
