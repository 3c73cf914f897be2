#include "fixed_format.h"

#include <bit>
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

// The eight decimal digits of `n` below 10^8, leading zeros included, as ASCII
// in the order they are written to memory. The digits are split into lanes of
// one 64-bit word (two of 32 bits, then four of 16, then eight of 8) and every
// lane is divided at once by one multiplication: 10486 / 2^20 divides any lane
// below 10^4 by 100 exactly, 103 / 2^10 any lane below 100 by 10.
inline std::uint64_t eight_digits(std::uint64_t n)
{
    std::uint64_t x = (n / 10000) | ((n % 10000) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007f0000007fULL;
    x = ((x - 100 * hundreds) << 16) | hundreds;
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000f000f000f000fULL;
    x = ((x - 10 * tens) << 8) | tens;
    x += 0x3030303030303030ULL;
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// Writes the decimal digits of `n`; returns the end of the text.
inline char* write_integer(char* out, std::uint64_t n)
{
    if (n >= 100000000) {
        const int digits = decimal_length(n);
        write_digits_before(out + digits, n, digits);
        return out + digits;
    }
    // All eight digits go out in one store after the leading zeros (all but
    // the last) are shifted out of the word; the bytes past the number lie
    // within the room the caller provides and are overwritten by what follows
    // or left unused. Shifting in the register, not in memory, spares a load
    // that would wait for the store before it.
    std::uint64_t ascii = eight_digits(n);
    const std::uint64_t values = ascii - 0x3030303030303030ULL;
    int leading_zeros = 7;
    if constexpr (std::endian::native == std::endian::big) {
        if (values != 0)
            leading_zeros = __builtin_clzll(values) / 8;
        ascii <<= 8 * leading_zeros;
    } else {
        if (values != 0)
            leading_zeros = __builtin_ctzll(values) / 8;
        ascii >>= 8 * leading_zeros;
    }
    std::memcpy(out, &ascii, sizeof ascii);
    return out + 8 - leading_zeros;
}

// Writes exactly `precision` digits of `fraction` (below 10^precision);
// returns the end of the text.
inline char* write_decimals(char* out, std::uint64_t fraction, int precision)
{
    switch (precision) {
    case 9: {
        out[0] = static_cast<char>('0' + fraction / 100000000);
        const std::uint64_t ascii = eight_digits(fraction % 100000000);
        std::memcpy(out + 1, &ascii, sizeof ascii);
        return out + 9;
    }
    case 5: {
        // The last four of the eight digits of a number below 10^4.
        out[0] = static_cast<char>('0' + fraction / 10000);
        const std::uint64_t ascii = eight_digits(fraction % 10000);
        std::memcpy(out + 1, reinterpret_cast<const char*>(&ascii) + 4, 4);
        return out + 5;
    }
    default:
        write_digits_before(out + precision, fraction, precision);
        return out + precision;
    }
}

#endif

// The formatting itself; inlined into each caller below, so that the two
// precisions the converter uses get their constants folded in.
[[gnu::always_inline]] inline char* format_fixed_inline(char* out, double value, int precision)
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
    // integer's when there are no decimals. Without branches: whether a value
    // rounds up is as good as random from one value to the next.
    auto round = [&](bool above_half, bool at_half) {
        const std::uint64_t last = precision == 0 ? integer : fraction;
        fraction += above_half | (at_half & last);
        const bool carry = fraction == scale;
        integer += carry;
        fraction = carry ? 0 : fraction;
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
        // |value| < 2^-12: only fraction bits, up to 53 of them below 2^-64.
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
    p = write_integer(p, integer);
    if (precision == 0)
        return p;
    *p++ = '.';
    return write_decimals(p, fraction, precision);
#else
    return format_fixed_slow(out, value, precision);
#endif
}

}  // namespace

char* format_fixed(char* out, double value, int precision)
{
    return format_fixed_inline(out, value, precision);
}

char* format_fixed_9(char* out, double value) { return format_fixed_inline(out, value, 9); }

char* format_fixed_5(char* out, double value) { return format_fixed_inline(out, value, 5); }
