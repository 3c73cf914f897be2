// The shortest decimal of a binary64 or binary32 by Raffaello Giulietti's
// Schubfach method ("The Schubfach way to render doubles", 2020): of the
// decimals that read back to the value, the pigeonhole principle on one
// scaled interval leaves at most four to look at, and one product of 128 bits
// by 64 rounded to odd decides each. The text follows std::to_chars without a
// precision (C++20 [charconv.to.chars]): fixed or scientific, whichever is
// shorter, fixed on a tie; in fixed notation a whole number is written as
// printf's "%.0f" writes it, every digit of its exact value.
#include "output/exact_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "output/exact_format/kernels.h"
#include "output/powers_of_ten.h"
#include "output/shortest_powers.h"

namespace {

using std::uint64_t;

// The high 64 bits of a * b. Of 32-bit halves where the compiler has no
// 128-bit integers, or where SPECROW_PORTABLE_MULTIPLY is defined, as a test
// builds the formatter to check that way too.
inline uint64_t multiply_high(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__) && !defined(SPECROW_PORTABLE_MULTIPLY)
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
    const uint64_t a_low = a & 0xffffffff, a_high = a >> 32;
    const uint64_t b_low = b & 0xffffffff, b_high = b >> 32;
    const uint64_t low_low = a_low * b_low;
    const uint64_t high_low = a_high * b_low;
    const uint64_t low_high = a_low * b_high;
    const uint64_t middle = (low_low >> 32) + (high_low & 0xffffffff) + (low_high & 0xffffffff);
    return a_high * b_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32);
#endif
}

// The 128 bits of a * b, as high and low halves.
inline uint64_t multiply_full(uint64_t a, uint64_t b, uint64_t& low)
{
#if defined(__SIZEOF_INT128__) && !defined(SPECROW_PORTABLE_MULTIPLY)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    low = static_cast<uint64_t>(product);
    return static_cast<uint64_t>(product >> 64);
#else
    low = a * b;
    return multiply_high(a, b);
#endif
}

// x, of which the compiler knows nothing more: where it knows which
// comparison a mask comes from, it branches on that comparison, and a branch
// on the bits of a value is mispredicted for every other value.
inline uint64_t hidden(uint64_t x)
{
#ifdef __GNUC__
    asm("" : "+r"(x));
#endif
    return x;
}

// floor(q log10 2), floor(log10(3/4 * 2^q)) and floor(n log2 10), for every
// exponent a binary64 has (tools/shortest_powers.py checks them all).
constexpr int floor_log10_pow2(int q) { return (q * 315653) >> 20; }
constexpr int floor_log10_three_quarters_pow2(int q) { return (q * 315653 - 131237) >> 20; }
constexpr int floor_log2_pow10(int n) { return (n * 1741647) >> 19; }

// g * cp / 2^127, rounded to odd (the last bit set when anything below it is
// not zero), of g = 2^63 g.high + g.low. The bits below 2^64 of the product
// are left out: g exceeds the exact power by at most 1 and cp < 2^64, so they
// hold only that excess, and the paper proves that for every binary64 the
// result is then the exact scaled value rounded to odd.
inline uint64_t round_to_odd(const shortest_power& g, uint64_t cp)
{
    constexpr uint64_t mask_63 = (uint64_t{1} << 63) - 1;
    const uint64_t x1 = multiply_high(g.low, cp);
    const uint64_t y0 = g.high * cp;
    const uint64_t y1 = multiply_high(g.high, cp);
    const uint64_t z = (y0 >> 1) + x1;
    const uint64_t vbp = y1 + (z >> 63);
    return vbp | (((z & mask_63) + mask_63) >> 63);
}

// The same for a binary32, with the 63 high bits of g, rounded up, as g:
// g * cp / 2^64 rounded to odd, the bits below 2^32 left out (cp < 2^31).
inline uint64_t round_to_odd_32(uint64_t g, uint64_t cp)
{
    const uint64_t low = g * cp;
    return multiply_high(g, cp) | (((low >> 32) + 0xffffffff) >> 32);
}

struct decimal {
    uint64_t digits = 0;  // the value is digits * 10^exponent
    int exponent = 0;
};

// The shortest decimal that rounds to c * 2^q, the closest of them, on a tie
// the one with an even last digit. `c_min` is the smallest significand of a
// normal number and `q_min` the exponent of the subnormals: where c is c_min
// above q_min, the next value down is half as far as the next up.
template <bool binary64>
[[gnu::always_inline]] inline decimal shortest(uint64_t c, int q, uint64_t c_min, int q_min)
{
    // Round half to even: an even c keeps the halfway points, an odd one not.
    // The lopsided interval is rare, but a branch for it cost more than
    // computing both of its parts.
    const uint64_t out = c & 1;
    const uint64_t cb = c << 2;
    const uint64_t cbr = cb + 2;
    const bool lopsided = (c == c_min) & (q != q_min);
    const uint64_t cbl = cb - 2 + lopsided;
    const int k = lopsided ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
    const int h = q + floor_log2_pow10(-k) + 2;
    const shortest_power& g = shortest_powers[-k - shortest_power_min];

    // 4 v 10^-k and its interval's ends, rounded to odd: the interval
    // [vbl, vbr] / 4 is at least 1 and less than 10 long.
    uint64_t vb, vbl, vbr;
    if constexpr (binary64) {
        vb = round_to_odd(g, cb << h);
        vbl = round_to_odd(g, cbl << h);
        vbr = round_to_odd(g, cbr << h);
    } else {
        const uint64_t g32 = g.high + 1;
        vb = round_to_odd_32(g32, cb << h);
        vbl = round_to_odd_32(g32, cbl << h);
        vbr = round_to_odd_32(g32, cbr << h);
    }

    // At most one multiple of 10 lies in the interval; where one does, it is
    // the only decimal shorter than those beside v. Otherwise s or s + 1, the
    // two beside v: whichever lies in the interval, the closer where both do,
    // the even one on a tie. Which it is depends on bits of the value that
    // no branch predictor foresees, so all are found and one is picked.
    const uint64_t s = vb >> 2;
    const uint64_t sp10 = s / 10 * 10;
    const uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    const uint64_t t = s + 1;
    const bool uin = vbl + out <= s << 2;
    const bool win = (t << 2) + out <= vbr;
    const bool closer_below = vb + (s & 1) <= (s + t) << 1;
    // Selected by arithmetic: compilers make a branch of a conditional here.
    const uint64_t beside = t - static_cast<uint64_t>(uin & (closer_below | !win));
    const uint64_t shorter = tp10 - 10 * static_cast<uint64_t>(upin);
    const uint64_t take_shorter = 0 - static_cast<uint64_t>(upin != wpin);
    return {(shorter & take_shorter) | (beside & ~take_shorter), k};
}

// Whether x, a number of 2^-60, lies within 2^-57 of a whole number.
inline bool near_whole(uint64_t x)
{
    constexpr uint64_t margin = 8;
    return ((x + margin) & ((uint64_t{1} << 60) - 1)) < 2 * margin;
}

// The shortest decimal of a binary64 c * 2^q, c a normal significand above
// the smallest (the interval is even about the value), as shortest<true>
// finds it, from one product of the value by the power of ten and the
// interval's half width read off the power itself. The product is exact to
// 2^-62 and the half width to 2^-59, so every comparison that shortest<true>
// makes on the exact values comes out the same here unless the two sides lie
// within 2^-57 of each other: there the values may be equal, which only the
// rounding to odd decides, and this returns false (for one value in 2^54 of
// random ones, but for every value whose scaled decimal is whole or ends an
// interval exactly, 0.5 or 3390.0 among them).
inline bool shortest_fast(uint64_t c, int q, decimal& d)
{
    const int k = floor_log10_pow2(q);
    const int h = q + floor_log2_pow10(-k) + 2;  // 2 to 5
    const shortest_power& g = shortest_powers[-k - shortest_power_min];
    // v 10^-k 2^64 = g c 2^h / 2^63, of g = 2^63 g.high + g.low: the whole
    // part s and the fraction.
    const uint64_t m = c << h;
    uint64_t fraction;
    uint64_t s = multiply_full(g.high, m, fraction);
    const uint64_t low_part = multiply_high(g.low, m) << 1;
    fraction += low_part;
    s += fraction < low_part;
    // In units of 2^-60: the fraction of v 10^-k, half the interval's width
    // (2^(q-1) 10^-k = g 2^h / 2^128, from 1/2 to 5) and one.
    constexpr uint64_t one = uint64_t{1} << 60;
    const uint64_t f = fraction >> 4;
    const uint64_t half = g.high >> (5 - h);
    const uint64_t r = s % 10;
    const uint64_t below = (r << 60) + f;  // v 10^-k - the multiple of ten below s
    const uint64_t above = (10 - r) << 60;  // the next multiple above, less s
    const uint64_t reach = half + f;
    // Each comparison below is of two sides that differ by a whole number
    // and f - half, f + half or f, or f - 1/2 from the last: one check of
    // each of these covers them all.
    const bool unsure = near_whole(f - half) | near_whole(f + half) | near_whole(2 * f);
    // The interval is less than 10 wide, so at most one of the multiples
    // of ten beside v lies in it; and at least 1 wide, so the closer of s
    // and s + 1 always does.
    const bool upin = below <= half;
    const bool wpin = above <= reach;
    const uint64_t beside = s + static_cast<uint64_t>(f >= one / 2);
    const uint64_t shorter = s - r + 10 * static_cast<uint64_t>(wpin);
    const uint64_t take_shorter = hidden(0 - static_cast<uint64_t>(upin | wpin));
    d = {beside ^ ((shorter ^ beside) & take_shorter), k};
    return !unsure;
}

// The number of decimal digits of n, above 0 and below 10^17.
inline int digit_count(uint64_t n)
{
    const int guess = (std::bit_width(n) * 1233) >> 12;  // floor(bits * log10 2)
    return guess + (n >= powers_of_ten[guess]);
}

// `yes` where `condition` holds, else `no`, by arithmetic: where the
// condition depends on a value's bits, a branch would be mispredicted for
// every other value, and compilers make branches of many conditionals.
inline uint64_t pick(bool condition, uint64_t yes, uint64_t no)
{
    return no ^ ((yes ^ no) & (0 - static_cast<uint64_t>(condition)));
}

inline int pick(bool condition, int yes, int no)
{
#ifdef __GNUC__
    return __builtin_expect_with_probability(condition, true, 0.5) ? yes : no;
#else
    return condition ? yes : no;
#endif
}

constexpr bool little_endian = std::endian::native == std::endian::little;

// The bytes of a word in the other order.
constexpr uint64_t byte_swap(uint64_t x)
{
    x = ((x & 0x00ff00ff00ff00ffULL) << 8) | ((x >> 8) & 0x00ff00ff00ff00ffULL);
    x = ((x & 0x0000ffff0000ffffULL) << 16) | ((x >> 16) & 0x0000ffff0000ffffULL);
    return (x << 32) | (x >> 32);
}

// The eight digits of n below 10^8, leading zeros included, as a word stored
// as it is, the values 0 to 9 where the characters go. The digits are split
// within one register, the halves in its 32-bit lanes, then the quarters in
// its 16-bit lanes, then the digits in its bytes: each step a product and a
// shift for all lanes at once, and the remainders by one more product, as
// n 2^w - quotient (d 2^w - 1) holds the quotient in the low lane and the
// remainder in the high one. 0xd1b71759 / 2^45 divides any 32-bit number by
// 10^4, 10486 / 2^20 any below 10^4 by 100 and 103 / 2^10 any below 100 by
// 10, none of the products reaching the next lane.
inline uint64_t eight_digit_values(uint64_t n)
{
    const uint64_t high = (n * 0xd1b71759) >> 45;
    const uint64_t halves = (n << 32) - high * ((10000ULL << 32) - 1);
    const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007fULL;
    const uint64_t quarters = (halves << 16) - hundreds * ((100ULL << 16) - 1);
    const uint64_t tens = ((quarters * 103) >> 10) & 0x000f000f000f000fULL;
    const uint64_t digits = (quarters << 8) - tens * ((10ULL << 8) - 1);
    if constexpr (little_endian)
        return digits;
    return byte_swap(digits);
}

constexpr uint64_t ascii_zeros = 0x3030303030303030ULL;

// The same as characters.
inline uint64_t eight_digits(uint64_t n) { return eight_digit_values(n) | ascii_zeros; }

// The seventeen digits of a number below 10^17, leading zeros included: the
// first, then the next sixteen as two words.
struct digit_text {
    char lead;
    uint64_t first;
    uint64_t second;
};

inline digit_text seventeen_digits(uint64_t n)
{
    // 1441151881 / 2^57 divides any number below 10^9 by 10^8 exactly.
    const uint64_t high = n / 100000000;
    const uint64_t lead = (high * 1441151881) >> 57;
    return {static_cast<char>('0' + lead), eight_digits(high - lead * 100000000),
            eight_digits(n - high * 100000000)};
}

// The same for a number below 10^9 followed by eight zeros: all that a
// binary32's digits need, in half the work.
inline digit_text nine_digits(uint64_t n)
{
    const uint64_t lead = (n * 1441151881) >> 57;
    return {static_cast<char>('0' + lead), eight_digits(n - lead * 100000000), ascii_zeros};
}

inline void store(char* out, const digit_text& text)
{
    out[0] = text.lead;
    std::memcpy(out + 1, &text.first, 8);
    std::memcpy(out + 9, &text.second, 8);
}

// How many of the seventeen characters come before the trailing zeros: the
// digits a shortest text keeps (at least 1). Counted on the characters, not
// by dividing the number.
inline int significant_digits(const digit_text& text)
{
    const uint64_t first = text.first ^ ascii_zeros, second = text.second ^ ascii_zeros;
    if constexpr (little_endian) {
        const int in_second = 17 - (std::countl_zero(second) >> 3);
        const int in_first = 9 - (std::countl_zero(first) >> 3);
        return pick(second != 0, in_second, in_first);
    } else {
        const int in_second = 17 - (std::countr_zero(second) >> 3);
        const int in_first = 9 - (std::countr_zero(first) >> 3);
        return pick(second != 0, in_second, in_first);
    }
}

// The sixteen characters after the first `count` (1 to 16) of a digit text,
// as two words; zeros past its end. Any count from 17 to 31 gives words of no
// meaning.
inline void drop_first(const digit_text& text, int count, uint64_t& first, uint64_t& second)
{
    // Characters 1 to 16 are in the words; the lead is dropped first.
    const int bits = (8 * (count - 1)) & 127;
#if defined(__SIZEOF_INT128__) && !defined(SPECROW_PORTABLE_MULTIPLY)
    // The characters in the order of the number's bits: the first in the
    // low byte on a little-endian machine, in the high one on a big-endian.
    if constexpr (little_endian) {
        const unsigned __int128 moved = ((static_cast<unsigned __int128>(text.second) << 64) | text.first) >> bits;
        first = static_cast<uint64_t>(moved);
        second = static_cast<uint64_t>(moved >> 64);
    } else {
        const unsigned __int128 moved = ((static_cast<unsigned __int128>(text.first) << 64) | text.second) << bits;
        first = static_cast<uint64_t>(moved >> 64);
        second = static_cast<uint64_t>(moved);
    }
#else
    const uint64_t low = text.first, high = text.second;
    const int within = bits & 63;
    // x << 1 << (63 - within) is x << (64 - within), and 0 where within is 0.
    uint64_t moved_low, moved_high;
    if constexpr (little_endian) {
        moved_low = (low >> within) | ((high << 1) << (63 - within));
        moved_high = high >> within;
    } else {
        moved_low = (low << within) | ((high >> 1) >> (63 - within));
        moved_high = high << within;
    }
    first = pick(bits < 64, moved_low, moved_high);
    second = pick(bits < 64, moved_high, uint64_t{0});
#endif
}

// The `count` digits of n below 10^count (count 1 to 17), and up to 17 - count
// zeros after them: the number scaled to 17 digits is written whole, so that
// no branch depends on its length.
inline char* write_leading(char* out, uint64_t n, int count)
{
    store(out, seventeen_digits(n * powers_of_ten[17 - count]));
    return out + count;
}

// The exact whole number c * 2^q of a binary64, q from 1 to 21 and the number
// below 10^22, as `count` digits (16 to 22): c = high 10^8 + low splits it
// into (high 2^q + carry) 10^8 + the last eight digits, all below 2^64.
char* write_exact_whole(char* out, uint64_t c, int q, int count)
{
    const uint64_t high = c / 100000000, low = (c - high * 100000000) << q;
    const uint64_t low_high = low / 100000000;
    out = write_leading(out, (high << q) + low_high, count - 8);
    const uint64_t last = eight_digits(low - low_high * 100000000);
    std::memcpy(out, &last, 8);
    return out + 8;
}

// "e+07", "e-308", the exponent of the scientific notation with at least two
// digits, for every exponent a binary64 has: the characters as a word stored
// as it is, their number in its last byte. Read whole from a table, so that
// no branch depends on the exponent's sign or size.
struct exponent_table {
    uint64_t words[324 + 309];
};

constexpr exponent_table make_exponent_table()
{
    exponent_table table{};
    for (int exponent = -324; exponent <= 308; ++exponent) {
        const int magnitude = exponent < 0 ? -exponent : exponent;
        char text[8] = {'e', exponent < 0 ? '-' : '+'};
        int length = 2;
        if (magnitude >= 100)
            text[length++] = static_cast<char>('0' + magnitude / 100);
        text[length++] = static_cast<char>('0' + magnitude / 10 % 10);
        text[length++] = static_cast<char>('0' + magnitude % 10);
        text[7] = static_cast<char>(length);
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word |= uint64_t{static_cast<unsigned char>(text[i])} << (little_endian ? 8 * i : 56 - 8 * i);
        table.words[exponent + 324] = word;
    }
    return table;
}

constexpr exponent_table exponent_texts = make_exponent_table();

inline char* write_exponent(char* out, int exponent)
{
    const uint64_t word = exponent_texts.words[exponent + 324];
    std::memcpy(out, &word, 8);
    return out + (little_endian ? word >> 56 : word & 0xff);
}

// A decimal's digits as text, scaled to seventeen (nine for a binary32),
// with the number of them before the trailing zeros and the exponent of its
// scientific notation.
struct decimal_text {
    digit_text text;
    int count;
    int scientific;
};

// The text of the decimal `d` of `digits_count` digits.
template <bool binary64>
[[gnu::always_inline]] inline decimal_text text_of(decimal d, int digits_count)
{
    // The trailing zeros (a shorter decimal ends in one, and short values in
    // many) are counted on the text. A binary64's decimal has 16 or 17
    // digits unless it is subnormal: the scale is a product, not a branch on
    // the count.
    uint64_t scaled;
    if constexpr (binary64) {
        if (digits_count >= 16) {
            const uint64_t sixteen = hidden(0 - static_cast<uint64_t>(digits_count == 16));
            scaled = d.digits + ((d.digits * 9) & sixteen);
        } else {
            scaled = d.digits * powers_of_ten[17 - digits_count];
        }
    } else {
        scaled = d.digits * powers_of_ten[9 - digits_count];
    }
    const digit_text text = binary64 ? seventeen_digits(scaled) : nine_digits(scaled);
    return {text, significant_digits(text), d.exponent + digits_count - 1};
}

// Writes the decimal of `prepared`, that of the value c * 2^q (c above 0), as
// to_chars does.
template <bool binary64>
[[gnu::always_inline]] inline char* write_text(char* out, const decimal_text& prepared, uint64_t c, int q)
{
    const digit_text& text = prepared.text;
    const int count = prepared.count;
    const int scientific = prepared.scientific;  // the exponent of d.ddd e±XX
    const int exponent = scientific - count + 1;  // that of the last digit

    // C++20 [charconv.to.chars]: the fewest characters, fixed on a tie. With
    // digits after the point ("0.00ddd" or "dd.ddd") fixed notation is the
    // shorter from 10^-3 up (10^-4 for more than one digit); that case,
    // nearly every value of a spectrum, is told by one comparison.
    const int lowest_point = count > 1 ? -4 : -3;
    const bool with_point =
        static_cast<unsigned>(scientific - lowest_point) <= static_cast<unsigned>(count - 2 - lowest_point);
    if (!with_point) {
        const int scientific_length = count + (count > 1) + (scientific <= -100 || scientific >= 100 ? 5 : 4);
        if (exponent < 0 || scientific + 1 > scientific_length) {
            // d.ddd: the lead, the point, the rest.
            out[0] = text.lead;
            out[1] = '.';
            std::memcpy(out + 2, &text.first, 8);
            std::memcpy(out + 10, &text.second, 8);
            return write_exponent(out + count + (count > 1), scientific);
        }
        // A whole number. From 2^53 up (2^24 for a binary32) its exact
        // digits can differ from the shortest ones padded with zeros; below,
        // every whole number is a shortest decimal of itself.
        if (q <= 0) {
            store(out, text);
            return out + scientific + 1;
        }
        if constexpr (binary64)
            return write_exact_whole(out, c, q, scientific + 1);
        return write_leading(out, c << q, scientific + 1);
    }
    // Digits after the point: "0.00ddd" below 1, "dd.ddd" above, one path
    // for both, as values of both kinds alternate at random in a spectrum.
    // Above 1 the text goes out whole, then the part after the point once
    // more, one place on, and the point between. Below 1 the digits follow
    // "0." and the zeros, and the point and the copy go past the end of the
    // text, within the room.
    const bool below_one = scientific < 0;
    const int below_mask = -static_cast<int>(below_one);  // by arithmetic, not by a branch
    char* const digits_at = out + ((1 - scientific) & below_mask);
    const int point = scientific + 1 + ((21 - scientific) & below_mask);
    std::memcpy(out, "0.000000", 8);
    store(digits_at, text);
    uint64_t first, second;
    drop_first(text, point, first, second);
    std::memcpy(out + point + 1, &first, 8);
    std::memcpy(out + point + 9, &second, 8);
    out[point] = '.';
    return digits_at + count + !below_one;
}

template <bool binary64>
[[gnu::always_inline]] inline char* write_decimal(char* out, decimal d, int digits_count, uint64_t c, int q)
{
    return write_text<binary64>(out, text_of<binary64>(d, digits_count), c, q);
}

// Writes a finite binary64 or binary32, as to_chars does. Whole numbers need
// no path of their own: their shortest decimal is their own digits.
template <bool binary64>
inline char* write_finite(char* out, double value)
{
    constexpr int significand_bits = binary64 ? 52 : 23;
    constexpr int exponent_bias = binary64 ? 1075 : 150;
    constexpr uint64_t c_min = uint64_t{1} << significand_bits;
    constexpr int q_min = 1 - exponent_bias;
    uint64_t bits;
    if constexpr (binary64)
        bits = std::bit_cast<uint64_t>(value);
    else
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    // Signs alternate at random in a spectrum: no branch on them.
    *out = '-';
    out += bits >> (binary64 ? 63 : 31);
    const uint64_t fraction = bits & (c_min - 1);
    const int biased = static_cast<int>((bits >> significand_bits) & (binary64 ? 0x7ff : 0xff));
    if (biased == 0) {
        if (fraction == 0) {
            *out = '0';
            return out + 1;
        }
        const decimal d = shortest<binary64>(fraction, q_min, c_min, q_min);
        return write_decimal<binary64>(out, d, digit_count(d.digits), fraction, q_min);
    }
    const uint64_t c = fraction | c_min;
    const int q = biased - exponent_bias;
    decimal d;
    if constexpr (binary64) {
        if (!shortest_fast(c, q, d) || fraction == 0) [[unlikely]]
            d = shortest<true>(c, q, c_min, q_min);
    } else {
        d = shortest<false>(c, q, c_min, q_min);
    }
    // The decimal of a normal value lies between c and 10c times 4/3: 16 or
    // 17 digits for a binary64, 7 to 9 for a binary32.
    const int digits_count = binary64 ? 16 + static_cast<int>(d.digits >= powers_of_ten[16])
                                      : pick(d.digits >= powers_of_ten[8], 9, pick(d.digits >= powers_of_ten[7], 8, 7));
    return write_decimal<binary64>(out, d, digits_count, c, q);
}

// to_chars writes "nan" and "inf" without the sign that printf gives them.
[[gnu::noinline]] char* special(char* out, double value)
{
    if (std::signbit(value))
        *out++ = '-';
    std::memcpy(out, std::isnan(value) ? "nan" : "inf", 3);
    return out + 3;
}

inline char* write_integer(char* out, double value)
{
    const long long whole = static_cast<long long>(value);
    uint64_t magnitude = static_cast<uint64_t>(whole);
    if (whole < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    if (magnitude >= powers_of_ten[17]) {  // not from a stored integer: its digits one by one
        char text[20];
        char* p = text + sizeof text;
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const std::size_t size = static_cast<std::size_t>(text + sizeof text - p);
        std::memcpy(out, p, size);
        return out + size;
    }
    return write_leading(out, magnitude, magnitude == 0 ? 1 : digit_count(magnitude));
}

inline char* format_one(char* out, double value, value_kind kind)
{
    if (!std::isfinite(value))
        return special(out, value);
    switch (kind) {
    case value_kind::integer:
        return write_integer(out, value);
    case value_kind::binary32:
        return write_finite<false>(out, value);
    case value_kind::binary64:
        break;
    }
    return write_finite<true>(out, value);
}

// The decimal of a binary64 by shortest_fast, where the value is normal,
// not a power of two and no close call: else false.
inline bool find_decimal(double value, decimal& d)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7ff;
    return biased - 1 < 0x7fe && fraction != 0 &&
           shortest_fast(fraction | (uint64_t{1} << 52), static_cast<int>(biased) - 1075, d);
}

}  // namespace

char* format_exact(char* out, double value, value_kind kind)
{
    return format_one(out, value, kind);
}

const std::uint64_t* exact_exponent_words() { return exponent_texts.words; }

void exact_digits_portable(const std::uint64_t* scaled, exact_digits& digits)
{
    for (std::size_t i = 0; i < exact_block; ++i) {
        const digit_text text = seventeen_digits(scaled[i]);
        digits.lead[i] = text.lead;
        std::memcpy(digits.rest[i], &text.first, 8);
        std::memcpy(digits.rest[i] + 8, &text.second, 8);
        digits.count[i] = significant_digits(text);
    }
}

char* format_exact_list(char* out, const double* values, std::size_t count, std::size_t fields,
                        std::size_t binary64_leading, value_kind kind)
{
    static const exact_path best = best_exact_path();
    return format_exact_list(out, values, count, fields, binary64_leading, kind, best);
}

namespace {

// The text of value i of a block, from its digits.
inline decimal_text text_at(const exact_digits& digits, std::size_t i)
{
    decimal_text text;
    text.text.lead = digits.lead[i];
    std::memcpy(&text.text.first, digits.rest[i], 8);
    std::memcpy(&text.text.second, digits.rest[i] + 8, 8);
    text.count = digits.count[i];
    text.scientific = digits.scientific[i];
    return text;
}

// The decimals and digits of the normal binary32 values of a block among
// its first `size` whose bit is set in `wanted`, by shortest<false> and
// text_of<false> (nine digits); their bits in `digits.found`.
void find_binary32(const double* block, std::size_t size, std::uint32_t wanted, exact_digits& digits)
{
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(block[i]));
        const uint64_t fraction = bits & ((uint64_t{1} << 23) - 1);
        const unsigned biased = (bits >> 23) & 0xff;
        if (biased - 1 >= 0xfe || ((wanted >> i) & 1) == 0)
            continue;
        const decimal d = shortest<false>(fraction | (uint64_t{1} << 23), static_cast<int>(biased) - 150,
                                          uint64_t{1} << 23, -149);
        const int digits_count = pick(d.digits >= powers_of_ten[8], 9, pick(d.digits >= powers_of_ten[7], 8, 7));
        const decimal_text text = text_of<false>(d, digits_count);
        digits.lead[i] = text.text.lead;
        std::memcpy(digits.rest[i], &text.text.first, 8);
        std::memcpy(digits.rest[i] + 8, &text.text.second, 8);
        digits.count[i] = text.count;
        digits.scientific[i] = text.scientific;
        found |= std::uint32_t{1} << i;
    }
    digits.found = found;
}

}  // namespace

char* format_exact_list(char* out, const double* values, std::size_t count, std::size_t fields,
                        std::size_t binary64_leading, value_kind kind, exact_path path)
{
    // The decimals of a block of values first, then their digits, then
    // their texts: each text's place depends on the length of the one
    // before, but the decimals and digits depend on nothing but their
    // values, and in loops of their own the processor works on many of them
    // at once, where one long loop would hold only one or two. The vector
    // paths find the decimals and digits of a whole block of binary64 values
    // (of those left to format_one too, and not used), the AVX-512 one the
    // texts as well. Binary32 values have loops of their own.
    decimal decimals[exact_block];
    alignas(64) std::uint64_t scaled[exact_block];
    alignas(64) double padded[exact_block] = {};
    exact_digits digits, digits32;
    std::size_t field = 0;
    for (std::size_t first = 0; first < count; first += exact_block) {
        const std::size_t size = count - first < exact_block ? count - first : exact_block;
        const double* block = values + first;
        if (size < exact_block) {
            std::memcpy(padded, block, size * sizeof(double));
            block = padded;
        }
        // The binary64 values: all, or the leading fields of each line.
        std::uint32_t leading = ~std::uint32_t{0};
        if (kind != value_kind::binary64) {
            leading = 0;
            std::size_t at = field;
            for (std::size_t i = 0; i < size; ++i) {
                leading |= static_cast<std::uint32_t>(at < binary64_leading) << i;
                at = fields != 0 && at + 1 == fields ? 0 : at + 1;
            }
        }
        std::uint32_t found = 0, written = 0, found32 = 0;
        if (leading != 0) {
            if (!exact_decimals_on(path, block, digits)) {
                std::uint32_t portable_found = 0;
                for (std::size_t i = 0; i < size; ++i)
                    portable_found |= static_cast<std::uint32_t>(find_decimal(block[i], decimals[i])) << i;
                // A binary64's decimal has 16 or 17 digits: scaled to 17 by
                // a product, not a branch on the count.
                for (std::size_t i = 0; i < exact_block; ++i) {
                    const decimal d = decimals[i];
                    const uint64_t seventeen = hidden(0 - static_cast<uint64_t>(d.digits >= powers_of_ten[16]));
                    scaled[i] = d.digits + ((d.digits * 9) & ~seventeen);
                    digits.scientific[i] = d.exponent + 15 + static_cast<int>(seventeen & 1);
                }
                exact_digits_portable(scaled, digits);
                digits.found = portable_found;
                digits.written = 0;
            }
            found = digits.found & leading;
            written = digits.written & leading;
        }
        if (kind == value_kind::binary32 && ~leading != 0) {
            find_binary32(block, size, ~leading, digits32);
            found32 = digits32.found;
        }
        for (std::size_t i = 0; i < size; ++i) {
            const double value = block[i];
            if ((written >> i) & 1) {
                std::memcpy(out, digits.text[i], 32);
                out += digits.length[i];
            } else if ((found >> i) & 1) {
                const uint64_t bits = std::bit_cast<uint64_t>(value);
                *out = '-';
                out += bits >> 63;
                out = write_text<true>(out, text_at(digits, i), (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52),
                                       static_cast<int>((bits >> 52) & 0x7ff) - 1075);
            } else if ((found32 >> i) & 1) {
                const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
                *out = '-';
                out += bits >> 31;
                out = write_text<false>(out, text_at(digits32, i), (bits & ((uint64_t{1} << 23) - 1)) | (uint64_t{1} << 23),
                                        static_cast<int>((bits >> 23) & 0xff) - 150);
            } else {
                out = format_one(out, value, field < binary64_leading ? value_kind::binary64 : kind);
            }
            ++field;
            if (fields != 0 && field == fields) {
                *out++ = '\n';
                field = 0;
            } else {
                *out++ = ',';
            }
        }
    }
    return out;
}
