#include "fixed_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPECROW_X86_PATHS 1
#include <immintrin.h>
#endif

namespace {

// Fallback for what the integer paths below do not cover: infinities, NaNs
// and magnitudes from 2^64 up. printf's fixed formatting is exact; the program
// never changes the locale, so the point is a full stop. (std::to_chars for
// binary64 is missing from some standard libraries still in use.)
[[gnu::noinline]] char* format_fixed_slow(char* out, double value, int precision)
{
    // glibc writes a NaN whose sign bit is set as "-nan", MinGW's printf as
    // "nan"; the CSV holds glibc's bytes on every system.
    if (std::isnan(value)) {
        const char* nan = std::signbit(value) ? "-nan" : "nan";
        const std::size_t size = std::strlen(nan);
        std::memcpy(out, nan, size);
        return out + size;
    }
    char text[fixed_max_chars + 1];  // snprintf always ends with a terminator
    const int length = std::snprintf(text, sizeof text, "%.*f", precision, value);
    if (length <= 0)
        return out;
    const std::size_t size =
        static_cast<std::size_t>(length) < fixed_max_chars ? static_cast<std::size_t>(length) : fixed_max_chars;
    std::memcpy(out, text, size);
    return out + size;
}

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

constexpr std::uint64_t ascii_zeros = 0x3030303030303030ULL;

// The eight decimal digits of `n` below 10^8, leading zeros included, as ASCII
// in the order they are written to memory. The digits are split into lanes of
// one 64-bit word (two of 32 bits, then four of 16, then eight of 8) and every
// lane is divided at once by one multiplication: 10486 / 2^20 divides any lane
// below 10^4 by 100 exactly, 103 / 2^10 any lane below 100 by 10. The first
// split uses 0xd1b71759 / 2^45, which divides any 32-bit number by 10^4
// exactly, as one 64-bit product instead of a 128-bit one.
inline std::uint64_t eight_digits(std::uint64_t n)
{
    const std::uint64_t ten_thousands = (n * 0xd1b71759) >> 45;
    std::uint64_t x = ten_thousands | ((n - 10000 * ten_thousands) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007f0000007fULL;
    x = ((x - 100 * hundreds) << 16) | hundreds;
    const std::uint64_t tens = ((x * 103) >> 10) & 0x000f000f000f000fULL;
    x = ((x - 10 * tens) << 8) | tens;
    x += ascii_zeros;
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// How many of the eight digits of `ascii` (from eight_digits) are leading
// zeros, at most 7, so that a zero keeps its one digit. Counting zero bytes
// from the first in memory needs no branch: the bit of the last digit is
// always set.
inline int leading_zero_digits(std::uint64_t ascii)
{
    const std::uint64_t values = ascii - ascii_zeros;
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_clzll(values | 1) / 8;
    else
        return __builtin_ctzll(values | (std::uint64_t{1} << 63)) / 8;
}

// `ascii` with its first `count` bytes in memory dropped and the rest moved up.
inline std::uint64_t drop_first_bytes(std::uint64_t ascii, int count)
{
    if constexpr (std::endian::native == std::endian::big)
        return ascii << (8 * count);
    else
        return ascii >> (8 * count);
}

// The digits of an integer part below 10^8 go out in one store after the
// leading zeros are shifted out of the word; the bytes past the number lie
// within the room the caller provides and are overwritten by what follows.
// Shifting in the register, not in memory, spares a load that would wait for
// the store before it.
inline char* write_small_integer(char* out, std::uint64_t n)
{
    const std::uint64_t ascii = eight_digits(n);
    const int zeros = leading_zero_digits(ascii);
    const std::uint64_t moved = drop_first_bytes(ascii, zeros);
    std::memcpy(out, &moved, sizeof moved);
    return out + 8 - zeros;
}

// The point and exactly 9 or 5 decimals of `fraction` (below 10^precision).
template <int precision>
inline char* write_point_and_decimals(char* out, std::uint64_t fraction)
{
    if constexpr (precision == 9) {
        // 1441151881 / 2^57 divides any number below 10^9 by 10^8 exactly.
        const std::uint64_t first = (fraction * 1441151881) >> 57;
        out[0] = '.';
        out[1] = static_cast<char>('0' + first);
        const std::uint64_t ascii = eight_digits(fraction - first * 100000000);
        std::memcpy(out + 2, &ascii, sizeof ascii);
        return out + 10;
    } else {
        static_assert(precision == 5);
        // "000ddddd": the third zero becomes the point, the first two go.
        std::uint64_t ascii = drop_first_bytes(eight_digits(fraction), 2);
        if constexpr (std::endian::native == std::endian::big)
            ascii ^= std::uint64_t{'0' ^ '.'} << 56;
        else
            ascii ^= std::uint64_t{'0' ^ '.'};
        std::memcpy(out, &ascii, sizeof ascii);
        return out + 6;
    }
}

#ifdef __SIZEOF_INT128__

__extension__ typedef unsigned __int128 uint128;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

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

// Writes the decimal digits of `n`; returns the end of the text.
inline char* write_integer(char* out, std::uint64_t n)
{
    if (n >= 100000000) {
        const int digits = decimal_length(n);
        write_digits_before(out + digits, n, digits);
        return out + digits;
    }
    return write_small_integer(out, n);
}

// Writes exactly `precision` digits of `fraction` (below 10^precision);
// returns the end of the text.
inline char* write_decimals(char* out, std::uint64_t fraction, int precision)
{
    write_digits_before(out + precision, fraction, precision);
    return out + precision;
}

#endif

// Any value at any precision: the integer part up to 2^64 and every
// magnitude below it, each with its own exact arithmetic.
char* format_fixed_general(char* out, double value, int precision)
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

// The converter's values, from 2^-12 up to below 2^26, split into the
// integer part (below 10^8, so eight digits hold it) and the decimals, rounded
// half to even on the exact remainder. False for any other value, which
// format_fixed_general then writes. Random data defeat branch prediction, so
// the common case takes no branch that depends on the value's digits.
template <int precision>
inline bool split_fixed(std::uint64_t bits, std::uint64_t& integer, std::uint64_t& fraction)
{
    constexpr std::uint64_t scale = powers_of_ten[precision];
    const unsigned biased_exponent = static_cast<unsigned>(bits >> 52) & 0x7ff;
    // |value| in [2^-12, 2^26): biased exponents 1011 to 1048.
    if (biased_exponent - 1011 >= 1049 - 1011)
        return false;
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // |value| = mantissa / 2^shift, shift from 27 to 64.
    const unsigned shift = 1075 - biased_exponent;
    // Two shifts, as one by 64 would be undefined.
    integer = (mantissa >> (shift - 27)) >> 27;
    // The fraction bits as a 64-bit binary fraction, times 10^precision: the
    // high word holds the decimals, the low word the rest in units of 2^-64.
    const std::uint64_t binary_fraction = mantissa << (64 - shift);
#ifdef __SIZEOF_INT128__
    const uint128 scaled = uint128{binary_fraction} * scale;
    fraction = static_cast<std::uint64_t>(scaled >> 64);
    const std::uint64_t rest = static_cast<std::uint64_t>(scaled);
#else
    // 10^precision < 2^32, so the product is two 32-bit by 64-bit ones.
    const std::uint64_t low = (binary_fraction & 0xffffffff) * scale;
    const std::uint64_t high = (binary_fraction >> 32) * scale;
    fraction = (high + (low >> 32)) >> 32;
    const std::uint64_t rest = (high << 32) + low;
#endif
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    fraction += (rest > half) | ((rest == half) & fraction);
    const bool carry = fraction == scale;
    integer += carry;
    fraction -= carry ? scale : 0;
    return true;
}

template <int precision>
[[gnu::always_inline]] inline char* format_fixed_fast(char* out, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint64_t integer, fraction;
    if (!split_fixed<precision>(bits, integer, fraction)) [[unlikely]]
        return format_fixed_general(out, value, precision);
    *out = '-';
    char* p = out + (bits >> 63);
    p = write_small_integer(p, integer);
    return write_point_and_decimals<precision>(p, fraction);
}

// Which value ends a line: counts the fields of the line so far (`field`),
// `fields` to a line; 0 fields ends no line.
struct line_ends {
    std::size_t fields;
    std::size_t field = 0;

    char next()
    {
        if (fields == 0 || ++field != fields)
            return ',';
        field = 0;
        return '\n';
    }
};

template <int precision>
char* format_list_portable(char* out, const double* values, std::size_t count, line_ends& ends)
{
    char* p = out;
    for (std::size_t i = 0; i < count; ++i) {
        p = format_fixed_fast<precision>(p, values[i]);
        *p++ = ends.next();
    }
    return p;
}

#ifdef SPECROW_X86_PATHS

// GCC 12 takes the unset vectors that some AVX-512 intrinsics start from for
// uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The vector paths do the arithmetic of split_fixed and eight_digits in
// 64-bit lanes, four values at a time with AVX2 and eight with AVX-512. A value
// outside the range of split_fixed (such as the odd tiny one among noise) is
// written by the portable code in its turn, the other lanes are kept. Each
// value is then written with one 16-byte store (for 9 decimals a second one
// of the last decimals and the comma or line feed follows): its integer
// digits and "-." and the first decimals lie side by side in a 16-byte block,
// and one byte shuffle, chosen by the count of leading zeros and the sign,
// puts the sign if negative, the integer without its leading zeros, the point
// and the decimals in order.

// The bytes of a value's block: 8 integer digits, then '-', '.' and the first
// decimal (9 decimals) or the 5 decimals and the comma or line feed (5
// decimals).
constexpr int block_minus = 8;
constexpr int block_point = 9;

struct shuffle_table {
    alignas(16) unsigned char order[16][16];  // by 2 * leading zeros + negative
    unsigned char length[16];                 // the sign and the integer digits
};

constexpr shuffle_table make_shuffle_table()
{
    shuffle_table table{};
    for (int zeros = 0; zeros < 8; ++zeros) {
        for (int negative = 0; negative < 2; ++negative) {
            unsigned char* order = table.order[2 * zeros + negative];
            int j = 0;
            if (negative != 0)
                order[j++] = block_minus;
            for (int digit = zeros; digit < 8; ++digit)
                order[j++] = static_cast<unsigned char>(digit);
            for (int b = block_point; j < 16; ++b)
                order[j++] = static_cast<unsigned char>(b < 16 ? b : 15);
            table.length[2 * zeros + negative] = static_cast<unsigned char>(negative + 8 - zeros);
        }
    }
    return table;
}

constexpr shuffle_table shuffles = make_shuffle_table();

// The block's second half for 9 decimals before the first decimal is put in.
constexpr std::uint64_t block_marks = std::uint64_t{'-'} | std::uint64_t{'.'} << 8;
// Turns the first two of the three leading zeros of five decimals, moved up
// by one byte, into "-.".
constexpr std::uint64_t five_decimals_marks = std::uint64_t{'0' ^ '-'} | std::uint64_t{'0' ^ '.'} << 8;

// Writes the values whose blocks lie at `blocks` (block j at offset
// `offsets[j]`), with the keys 2 * leading zeros + negative. The comma or line
// feed after a value is the last byte of its block for 5 decimals; for 9 the
// last 8 decimals and it follow in a second block at the same offset in
// `tails`. Value j is taken from `values` instead where bit j of `inside` is
// clear, with a line feed after it where bit j of `newlines` is set.
template <int precision, int lanes>
[[gnu::target("ssse3"), gnu::always_inline]] inline char* write_blocks(char* p, const unsigned char* blocks,
                                                                      const unsigned char* tails, const int* offsets,
                                                                      const std::uint64_t* keys, unsigned inside,
                                                                      unsigned newlines, const double* values)
{
    for (int j = 0; j < lanes; ++j) {
        if (((inside >> j) & 1) == 0) [[unlikely]] {
            p = format_fixed_fast<precision>(p, values[j]);
            *p++ = ((newlines >> j) & 1) != 0 ? '\n' : ',';
            continue;
        }
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + offsets[j]));
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.order[keys[j]]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(block, order));
        p += shuffles.length[keys[j]];
        if constexpr (precision == 9) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(tails + offsets[j])));
            p += 11;
        } else {
            p += 7;
        }
    }
    return p;
}

// The line feeds among the next `lanes` values, as a mask.
inline unsigned newline_mask(line_ends& ends, int lanes)
{
    if (ends.fields == 0)
        return 0;
    unsigned mask = 0;
    for (int j = 0; j < lanes; ++j)
        mask |= static_cast<unsigned>(ends.next() == '\n') << j;
    return mask;
}

// 0xd1b71759 / 2^45 divides any 32-bit number by 10^4 exactly, 5243 / 2^19
// any number below 10^4 by 100, 6554 / 2^16 any below 100 by 10.
[[gnu::target("avx2")]] inline __m256i eight_digits_avx2(__m256i n)
{
    const __m256i ten_thousands = _mm256_srli_epi64(_mm256_mul_epu32(n, _mm256_set1_epi64x(0xd1b71759)), 45);
    const __m256i below = _mm256_sub_epi64(n, _mm256_mul_epu32(ten_thousands, _mm256_set1_epi64x(10000)));
    __m256i x = _mm256_or_si256(ten_thousands, _mm256_slli_epi64(below, 32));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi32(5243)), 3);
    const __m256i below_hundred = _mm256_sub_epi32(x, _mm256_mullo_epi16(hundreds, _mm256_set1_epi32(100)));
    x = _mm256_or_si256(hundreds, _mm256_slli_epi32(below_hundred, 16));
    const __m256i tens = _mm256_mulhi_epu16(x, _mm256_set1_epi16(6554));
    const __m256i ones = _mm256_sub_epi16(x, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    x = _mm256_or_si256(tens, _mm256_slli_epi16(ones, 8));
    return _mm256_add_epi8(x, _mm256_set1_epi8('0'));
}

template <int precision>
[[gnu::target("avx2")]] char* format_list_avx2(char* out, const double* values, std::size_t count, line_ends& ends)
{
    constexpr std::uint64_t scale = powers_of_ten[precision];
    const __m256i scales = _mm256_set1_epi64x(scale);
    const __m256i sign_bit = _mm256_set1_epi64x(INT64_MIN);
    const __m256i ones = _mm256_set1_epi64x(1);
    // Blocks of values 0 and 2 lie in the first 32 bytes, of 1 and 3 in the next.
    static constexpr int offsets[4] = {0, 32, 16, 48};
    char* p = out;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7ff));
        // Biased exponents 1011 to 1048, compared as signed numbers.
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi64(biased, _mm256_set1_epi64x(1048)),
                            _mm256_cmpgt_epi64(_mm256_set1_epi64x(1011), biased));
        const unsigned inside = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(outside))) & 0xf;
        if (inside == 0) {
            p = format_list_portable<precision>(p, values + i, 4, ends);
            continue;
        }
        const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                                                 _mm256_set1_epi64x(std::int64_t{1} << 52));
        const __m256i shift = _mm256_sub_epi64(_mm256_set1_epi64x(1075), biased);
        // Variable shifts by 64 give zero, as wanted here.
        __m256i integer = _mm256_srlv_epi64(mantissa, shift);
        const __m256i binary_fraction = _mm256_sllv_epi64(mantissa, _mm256_sub_epi64(_mm256_set1_epi64x(64), shift));
        const __m256i low = _mm256_mul_epu32(binary_fraction, scales);
        const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(binary_fraction, 32), scales);
        __m256i fraction = _mm256_srli_epi64(_mm256_add_epi64(high, _mm256_srli_epi64(low, 32)), 32);
        const __m256i rest = _mm256_add_epi64(_mm256_slli_epi64(high, 32), low);
        // rest > 2^63 unsigned is (rest ^ 2^63) > 0 signed.
        const __m256i above_half = _mm256_cmpgt_epi64(_mm256_xor_si256(rest, sign_bit), _mm256_setzero_si256());
        const __m256i at_half = _mm256_cmpeq_epi64(rest, sign_bit);
        const __m256i odd = _mm256_cmpeq_epi64(_mm256_and_si256(fraction, ones), ones);
        fraction = _mm256_sub_epi64(fraction, _mm256_or_si256(above_half, _mm256_and_si256(at_half, odd)));
        const __m256i carry = _mm256_cmpeq_epi64(fraction, scales);
        integer = _mm256_sub_epi64(integer, carry);
        fraction = _mm256_andnot_si256(carry, fraction);

        // Each value's comma or line feed.
        const unsigned newlines = newline_mask(ends, 4);
        const __m256i lane_bits = _mm256_set_epi64x(8, 4, 2, 1);
        const __m256i ends_of = _mm256_blendv_epi8(
            _mm256_set1_epi64x(','), _mm256_set1_epi64x('\n'),
            _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(newlines), lane_bits), lane_bits));
        // The block's second half: "-." and the first decimal, or "-." over
        // two of the three leading zeros of five decimals, the decimals and
        // the end; for 9 decimals the tail block: the last 8 and the end.
        __m256i marks, tails = _mm256_setzero_si256();
        if constexpr (precision == 9) {
            const __m256i first = _mm256_srli_epi64(_mm256_mul_epu32(fraction, _mm256_set1_epi64x(1441151881)), 57);
            tails = eight_digits_avx2(_mm256_sub_epi64(fraction, _mm256_mul_epu32(first, _mm256_set1_epi64x(100000000))));
            marks = _mm256_or_si256(_mm256_set1_epi64x(block_marks | std::uint64_t{'0'} << 16), _mm256_slli_epi64(first, 16));
        } else {
            marks = _mm256_or_si256(
                _mm256_xor_si256(_mm256_srli_epi64(eight_digits_avx2(fraction), 8), _mm256_set1_epi64x(five_decimals_marks)),
                _mm256_slli_epi64(ends_of, 56));
        }
        // 7 minus the number of powers of ten from 10 to 10^7 not above the integer.
        __m256i zeros = _mm256_set1_epi64x(7);
        for (std::uint64_t power = 10; power <= 10000000; power *= 10)
            zeros = _mm256_add_epi64(zeros, _mm256_cmpgt_epi64(integer, _mm256_set1_epi64x(static_cast<std::int64_t>(power - 1))));
        const __m256i keys = _mm256_or_si256(_mm256_slli_epi64(zeros, 1), _mm256_srli_epi64(bits, 63));

        const __m256i digits = eight_digits_avx2(integer);
        alignas(32) unsigned char blocks[64], tail_blocks[64];
        alignas(32) std::uint64_t key_of[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(blocks), _mm256_unpacklo_epi64(digits, marks));
        _mm256_store_si256(reinterpret_cast<__m256i*>(blocks + 32), _mm256_unpackhi_epi64(digits, marks));
        _mm256_store_si256(reinterpret_cast<__m256i*>(key_of), keys);
        if constexpr (precision == 9) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(tail_blocks), _mm256_unpacklo_epi64(tails, ends_of));
            _mm256_store_si256(reinterpret_cast<__m256i*>(tail_blocks + 32), _mm256_unpackhi_epi64(tails, ends_of));
        }
        p = write_blocks<precision, 4>(p, blocks, tail_blocks, offsets, key_of, inside, newlines, values + i);
    }
    return format_list_portable<precision>(p, values + i, count - i, ends);
}

[[gnu::target("avx512f,avx512bw")]] inline __m512i eight_digits_avx512(__m512i n)
{
    const __m512i ten_thousands = _mm512_srli_epi64(_mm512_mul_epu32(n, _mm512_set1_epi64(0xd1b71759)), 45);
    const __m512i below = _mm512_sub_epi64(n, _mm512_mul_epu32(ten_thousands, _mm512_set1_epi64(10000)));
    __m512i x = _mm512_or_si512(ten_thousands, _mm512_slli_epi64(below, 32));
    const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi32(5243)), 3);
    const __m512i below_hundred = _mm512_sub_epi32(x, _mm512_mullo_epi16(hundreds, _mm512_set1_epi32(100)));
    x = _mm512_or_si512(hundreds, _mm512_slli_epi32(below_hundred, 16));
    const __m512i tens = _mm512_mulhi_epu16(x, _mm512_set1_epi16(6554));
    const __m512i ones = _mm512_sub_epi16(x, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
    x = _mm512_or_si512(tens, _mm512_slli_epi16(ones, 8));
    return _mm512_add_epi8(x, _mm512_set1_epi8('0'));
}

// split_fixed on eight values; `inside` has the bits of those in its range.
template <int precision>
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void split_avx512(__m512i bits, __m512i& integer,
                                                                              __m512i& fraction, __mmask8& inside)
{
    constexpr std::uint64_t scale = powers_of_ten[precision];
    const __m512i scales = _mm512_set1_epi64(scale);
    const __m512i half = _mm512_set1_epi64(INT64_MIN);
    const __m512i ones = _mm512_set1_epi64(1);
    const __m512i biased = _mm512_and_si512(_mm512_srli_epi64(bits, 52), _mm512_set1_epi64(0x7ff));
    // Biased exponents 1011 to 1048.
    inside = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(biased, _mm512_set1_epi64(1011)), _mm512_set1_epi64(1049 - 1011));
    const __m512i mantissa = _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64((std::int64_t{1} << 52) - 1)),
                                             _mm512_set1_epi64(std::int64_t{1} << 52));
    const __m512i shift = _mm512_sub_epi64(_mm512_set1_epi64(1075), biased);
    // Variable shifts by 64 give zero, as wanted here.
    integer = _mm512_srlv_epi64(mantissa, shift);
    const __m512i binary_fraction = _mm512_sllv_epi64(mantissa, _mm512_sub_epi64(_mm512_set1_epi64(64), shift));
    const __m512i low = _mm512_mul_epu32(binary_fraction, scales);
    const __m512i high = _mm512_mul_epu32(_mm512_srli_epi64(binary_fraction, 32), scales);
    fraction = _mm512_srli_epi64(_mm512_add_epi64(high, _mm512_srli_epi64(low, 32)), 32);
    const __m512i rest = _mm512_add_epi64(_mm512_slli_epi64(high, 32), low);
    const __mmask8 up = _mm512_cmpgt_epu64_mask(rest, half) |
                        (_mm512_cmpeq_epu64_mask(rest, half) & _mm512_test_epi64_mask(fraction, ones));
    fraction = _mm512_mask_add_epi64(fraction, up, fraction, ones);
    const __mmask8 carry = _mm512_cmpeq_epu64_mask(fraction, scales);
    integer = _mm512_mask_add_epi64(integer, carry, integer, ones);
    fraction = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~carry), fraction);
}

// The first of 9 decimals, and the other 8 as ASCII.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i split_first_decimal(__m512i fraction,
                                                                                       __m512i& tails)
{
    const __m512i first = _mm512_srli_epi64(_mm512_mul_epu32(fraction, _mm512_set1_epi64(1441151881)), 57);
    tails = eight_digits_avx512(_mm512_sub_epi64(fraction, _mm512_mul_epu32(first, _mm512_set1_epi64(100000000))));
    return first;
}

// The leading zeros of each lane's eight digits: the zero bytes below the
// lowest set bit of the digit values; the last digit's top bit keeps a zero's
// one digit.
[[gnu::target("avx512f,avx512cd"), gnu::always_inline]] inline __m512i leading_zeros_avx512(__m512i digits)
{
    const __m512i digit_values =
        _mm512_or_si512(_mm512_sub_epi64(digits, _mm512_set1_epi64(ascii_zeros)), _mm512_set1_epi64(INT64_MIN));
    const __m512i lowest_bit = _mm512_and_si512(digit_values, _mm512_sub_epi64(_mm512_setzero_si512(), digit_values));
    return _mm512_srli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(lowest_bit)), 3);
}

// Writes eight values, of which those outside the fast range (bits clear in
// `inside`) are written by the portable code.
template <int precision>
[[gnu::target("avx512f,avx512bw,avx512cd"), gnu::always_inline]] inline char* write_group_avx512(
    char* p, const double* values, __m512i bits, __m512i integer, __m512i fraction, __mmask8 inside, unsigned newlines)
{
    // Blocks of the even values lie in the first 64 bytes, of the odd ones in the next.
    static constexpr int offsets[8] = {0, 64, 16, 80, 32, 96, 48, 112};
    const __m512i ends_of =
        _mm512_mask_blend_epi64(static_cast<__mmask8>(newlines), _mm512_set1_epi64(','), _mm512_set1_epi64('\n'));
    __m512i marks, tails = _mm512_setzero_si512();
    if constexpr (precision == 9) {
        const __m512i first = split_first_decimal(fraction, tails);
        marks = _mm512_or_si512(_mm512_set1_epi64(block_marks | std::uint64_t{'0'} << 16), _mm512_slli_epi64(first, 16));
    } else {
        marks = _mm512_or_si512(
            _mm512_xor_si512(_mm512_srli_epi64(eight_digits_avx512(fraction), 8), _mm512_set1_epi64(five_decimals_marks)),
            _mm512_slli_epi64(ends_of, 56));
    }
    const __m512i digits = eight_digits_avx512(integer);
    const __m512i keys = _mm512_or_si512(_mm512_slli_epi64(leading_zeros_avx512(digits), 1), _mm512_srli_epi64(bits, 63));
    alignas(64) unsigned char blocks[128], tail_blocks[128];
    alignas(64) std::uint64_t key_of[8];
    _mm512_store_si512(blocks, _mm512_unpacklo_epi64(digits, marks));
    _mm512_store_si512(blocks + 64, _mm512_unpackhi_epi64(digits, marks));
    _mm512_store_si512(key_of, keys);
    if constexpr (precision == 9) {
        _mm512_store_si512(tail_blocks, _mm512_unpacklo_epi64(tails, ends_of));
        _mm512_store_si512(tail_blocks + 64, _mm512_unpackhi_epi64(tails, ends_of));
    }
    return write_blocks<precision, 8>(p, blocks, tail_blocks, offsets, key_of, inside, newlines, values);
}

template <int precision>
[[gnu::target("avx512f,avx512bw,avx512cd")]] char* format_list_avx512(char* out, const double* values,
                                                                     std::size_t count, line_ends& ends)
{
    char* p = out;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512i bits = _mm512_loadu_si512(values + i);
        __m512i integer, fraction;
        __mmask8 inside;
        split_avx512<precision>(bits, integer, fraction, inside);
        if (inside == 0) {
            p = format_list_portable<precision>(p, values + i, 8, ends);
            continue;
        }
        p = write_group_avx512<precision>(p, values + i, bits, integer, fraction, inside, newline_mask(ends, 8));
    }
    return format_list_portable<precision>(p, values + i, count - i, ends);
}

// With VBMI2 the texts of eight values are laid out in fixed slots, sign,
// integer digits, point, decimals and comma or line feed, 16 bytes a value for
// 5 decimals and 32 for 9, and one byte compression per 64 bytes drops the
// leading zeros and the sign of positive values: two or four stores for eight
// values. Groups with a value outside the fast range take the blocks above.
template <int precision>
[[gnu::target("avx512f,avx512bw,avx512cd,avx512vbmi2")]] char* format_list_avx512_vbmi2(char* out,
                                                                                       const double* values,
                                                                                       std::size_t count,
                                                                                       line_ends& ends)
{
    const __m512i commas = _mm512_set1_epi64(',');
    const __m512i line_feeds = _mm512_set1_epi64('\n');
    char* p = out;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512i bits = _mm512_loadu_si512(values + i);
        __m512i integer, fraction;
        __mmask8 inside;
        split_avx512<precision>(bits, integer, fraction, inside);
        if (inside == 0) {
            p = format_list_portable<precision>(p, values + i, 8, ends);
            continue;
        }
        const unsigned newlines = newline_mask(ends, 8);
        if (inside != 0xff) {
            p = write_group_avx512<precision>(p, values + i, bits, integer, fraction, inside, newlines);
            continue;
        }
        const __m512i digits = eight_digits_avx512(integer);
        const __m512i ends_of = _mm512_mask_blend_epi64(static_cast<__mmask8>(newlines), commas, line_feeds);
        // The bytes kept of a value's slot: the sign if negative, the integer
        // digits from the first that is not a leading zero, all that follows.
        const __m512i kept_digits = _mm512_slli_epi64(
            _mm512_and_si512(_mm512_sllv_epi64(_mm512_set1_epi64(0xff), leading_zeros_avx512(digits)),
                             _mm512_set1_epi64(0xff)),
            1);
        const __m512i kept_sign = _mm512_srli_epi64(bits, 63);
        // Slot bytes 0 to 8: '-' and the eight integer digits.
        const __m512i sign_and_digits = _mm512_or_si512(_mm512_slli_epi64(digits, 8), _mm512_set1_epi64('-'));
        const __m512i last_digit = _mm512_srli_epi64(digits, 56);
        const __m512i pairs_low = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
        const __m512i pairs_high = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
        if constexpr (precision == 5) {
            // Slot bytes 9 to 15: '.', the five decimals and the end.
            const __m512i decimals = _mm512_and_si512(_mm512_srli_epi64(eight_digits_avx512(fraction), 8),
                                                      _mm512_set1_epi64(0x00ffffffffff0000));
            const __m512i second = _mm512_or_si512(
                _mm512_or_si512(last_digit, _mm512_set1_epi64(std::uint64_t{'.'} << 8)),
                _mm512_or_si512(decimals, _mm512_slli_epi64(ends_of, 56)));
            const __m512i kept = _mm512_or_si512(_mm512_or_si512(kept_digits, kept_sign), _mm512_set1_epi64(0xfe00));
            const __m128i masks = _mm512_cvtepi64_epi16(kept);
            const std::uint64_t first_mask = static_cast<std::uint64_t>(_mm_cvtsi128_si64(masks));
            const std::uint64_t second_mask = static_cast<std::uint64_t>(_mm_extract_epi64(masks, 1));
            const __m512i first_four = _mm512_permutex2var_epi64(sign_and_digits, pairs_low, second);
            const __m512i last_four = _mm512_permutex2var_epi64(sign_and_digits, pairs_high, second);
            _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(first_mask, first_four));
            p += __builtin_popcountll(first_mask);
            _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(second_mask, last_four));
            p += __builtin_popcountll(second_mask);
        } else {
            // Slot bytes 9 to 19: '.', the nine decimals and the end; 20 to
            // 31 unused.
            __m512i tails;
            const __m512i first = split_first_decimal(fraction, tails);
            const __m512i second = _mm512_or_si512(
                _mm512_or_si512(last_digit, _mm512_set1_epi64(std::uint64_t{'.'} << 8 | std::uint64_t{'0'} << 16)),
                _mm512_or_si512(_mm512_slli_epi64(first, 16), _mm512_slli_epi64(tails, 24)));
            const __m512i third = _mm512_or_si512(_mm512_srli_epi64(tails, 40), _mm512_slli_epi64(ends_of, 24));
            const __m512i fourth = _mm512_setzero_si512();
            const __m512i kept =
                _mm512_or_si512(_mm512_or_si512(kept_digits, kept_sign), _mm512_set1_epi64(0x7ff << 9));
            alignas(32) std::uint64_t slot_masks[4];
            _mm256_store_si256(reinterpret_cast<__m256i*>(slot_masks), _mm512_cvtepi64_epi32(kept));
            // Words 0 and 1 of values 0 to 3 and 4 to 7, then words 2 and 3,
            // then the four words of two values in each vector.
            const __m512i words01_low = _mm512_permutex2var_epi64(sign_and_digits, pairs_low, second);
            const __m512i words01_high = _mm512_permutex2var_epi64(sign_and_digits, pairs_high, second);
            const __m512i words23_low = _mm512_permutex2var_epi64(third, pairs_low, fourth);
            const __m512i words23_high = _mm512_permutex2var_epi64(third, pairs_high, fourth);
            const __m512i two_first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
            const __m512i two_second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
            const __m512i slots[4] = {
                _mm512_permutex2var_epi64(words01_low, two_first, words23_low),
                _mm512_permutex2var_epi64(words01_low, two_second, words23_low),
                _mm512_permutex2var_epi64(words01_high, two_first, words23_high),
                _mm512_permutex2var_epi64(words01_high, two_second, words23_high),
            };
            for (int k = 0; k < 4; ++k) {
                _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(slot_masks[k], slots[k]));
                p += __builtin_popcountll(slot_masks[k]);
            }
        }
    }
    return format_list_portable<precision>(p, values + i, count - i, ends);
}

bool avx2_supported()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

bool avx512_supported()
{
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512cd");
    return supported;
}

bool avx512_vbmi2_supported()
{
    static const bool supported = avx512_supported() && __builtin_cpu_supports("avx512vbmi2");
    return supported;
}

#endif

template <int precision>
char* format_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    line_ends ends{fields};
#ifdef SPECROW_X86_PATHS
    if (path == fixed_path::avx512_vbmi2)
        return format_list_avx512_vbmi2<precision>(out, values, count, ends);
    if (path == fixed_path::avx512)
        return format_list_avx512<precision>(out, values, count, ends);
    if (path == fixed_path::avx2)
        return format_list_avx2<precision>(out, values, count, ends);
#endif
    (void)path;
    return format_list_portable<precision>(out, values, count, ends);
}

}  // namespace

char* format_fixed(char* out, double value, int precision)
{
    return format_fixed_general(out, value, precision);
}

char* format_fixed_9(char* out, double value) { return format_fixed_fast<9>(out, value); }

char* format_fixed_5(char* out, double value) { return format_fixed_fast<5>(out, value); }

bool fixed_path_supported(fixed_path path)
{
    switch (path) {
    case fixed_path::portable:
        return true;
#ifdef SPECROW_X86_PATHS
    case fixed_path::avx2:
        return avx2_supported();
    case fixed_path::avx512:
        return avx512_supported();
    case fixed_path::avx512_vbmi2:
        return avx512_vbmi2_supported();
#endif
    default:
        return false;
    }
}

fixed_path best_fixed_path()
{
    static const fixed_path best = [] {
        for (fixed_path path : {fixed_path::avx512_vbmi2, fixed_path::avx512, fixed_path::avx2})
            if (fixed_path_supported(path))
                return path;
        return fixed_path::portable;
    }();
    return best;
}

char* format_fixed_9_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    return format_list<9>(out, values, count, fields, path);
}

char* format_fixed_5_list(char* out, const double* values, std::size_t count, std::size_t fields, fixed_path path)
{
    return format_list<5>(out, values, count, fields, path);
}
