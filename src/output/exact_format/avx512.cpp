// The decimals, digits and texts of a list's binary64 values on processors
// with AVX-512 (F, BW, CD, IFMA and VBMI), eight at a time. Built with those flags:
// paths.cpp calls it only where the processor has them (kernels.h says what
// else that asks of this file).
#include <cstdint>

#include <immintrin.h>

#include "output/eight_digits.h"
#include "output/exact_format/kernels.h"

// GCC 12 takes the unset vectors that some AVX-512 intrinsics start from for
// uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

inline __m512i broadcast(std::uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }

// The high 64 bits of a * b in each lane, and the low ones in `low`, of four
// products of 32-bit halves.
inline __m512i multiply_full(__m512i a, __m512i b, __m512i& low)
{
    const __m512i low_32 = broadcast(0xffffffff);
    const __m512i a_high = _mm512_srli_epi64(a, 32), b_high = _mm512_srli_epi64(b, 32);
    const __m512i low_low = _mm512_mul_epu32(a, b);
    const __m512i high_low = _mm512_mul_epu32(a_high, b);
    const __m512i low_high = _mm512_mul_epu32(a, b_high);
    const __m512i middle =
        _mm512_add_epi64(_mm512_add_epi64(_mm512_srli_epi64(low_low, 32), _mm512_and_si512(high_low, low_32)),
                         _mm512_and_si512(low_high, low_32));
    low = _mm512_or_si512(_mm512_slli_epi64(middle, 32), _mm512_and_si512(low_low, low_32));
    return _mm512_add_epi64(
        _mm512_add_epi64(_mm512_mul_epu32(a_high, b_high), _mm512_srli_epi64(high_low, 32)),
        _mm512_add_epi64(_mm512_srli_epi64(low_high, 32), _mm512_srli_epi64(middle, 32)));
}

// x mod 10 in each lane: x mod 5 is the sum of its 16-bit pieces mod 5, as
// 2^16 leaves 1 mod 5, and of the two numbers below 10 with that remainder
// the one of x's parity. 0xcccccccd / 2^34 divides any 32-bit number by 5.
inline __m512i remainder_of_ten(__m512i x)
{
    const __m512i pieces = broadcast(0x0000ffff0000ffff);
    const __m512i pairs = _mm512_add_epi64(_mm512_and_si512(x, pieces), _mm512_and_si512(_mm512_srli_epi64(x, 16), pieces));
    const __m512i sum = _mm512_add_epi64(_mm512_and_si512(pairs, broadcast(0xffffffff)), _mm512_srli_epi64(pairs, 32));
    const __m512i fifths = _mm512_srli_epi64(_mm512_mul_epu32(sum, broadcast(0xcccccccd)), 34);
    const __m512i of_five = _mm512_sub_epi64(sum, _mm512_add_epi64(fifths, _mm512_slli_epi64(fifths, 2)));
    const __m512i other_parity = _mm512_and_si512(_mm512_xor_si512(of_five, x), broadcast(1));
    return _mm512_add_epi64(of_five, _mm512_add_epi64(other_parity, _mm512_slli_epi64(other_parity, 2)));
}

// The lanes whose x, a number of 2^-60, lies within 2^-57 of a whole number,
// as near_whole in exact_format.cpp.
inline __mmask8 near_whole(__m512i x)
{
    const __m512i within = _mm512_and_si512(_mm512_add_epi64(x, broadcast(8)), broadcast((std::uint64_t{1} << 60) - 1));
    return _mm512_cmplt_epu64_mask(within, broadcast(16));
}

// The digits of values i to i + 7 from their decimals scaled to seventeen
// digits, as exact_digits_portable makes them; and as vectors, the values'
// sixteen digits after the first as characters (values i to i + 3 in
// `rest0`, the others in `rest1`), the first digits as characters and the
// counts (in 64-bit lanes).
inline void write_digits(__m512i scaled, std::size_t i, exact_digits& digits, __m512i& rest0, __m512i& rest1,
                         __m512i& leads, __m512i& counts)
{
    // n = high 10^8 + low, high = lead 10^8 + first. (n / 2^8) M / 2^68, of
    // M = ceil(2^68 / 390625) below 2^52, is n / 10^8 for every n below 2^57
    // (the excess is below 2^-19, the fraction at most 1 - 2^-18.6): one
    // 52-bit product. 1441151881 / 2^57 divides any number below 10^9 by 10^8.
    const __m512i hundred_million = broadcast(100000000);
    const __m512i high = _mm512_srli_epi64(
        _mm512_madd52hi_epu64(_mm512_setzero_si512(), _mm512_srli_epi64(scaled, 8), broadcast(755578637259144)), 16);
    const __m512i low = _mm512_sub_epi64(scaled, _mm512_mul_epu32(high, hundred_million));
    const __m512i lead = _mm512_srli_epi64(_mm512_mul_epu32(high, broadcast(1441151881)), 57);
    const __m512i first = _mm512_sub_epi64(high, _mm512_mul_epu32(lead, hundred_million));
    // Each value's two words side by side, values i to i + 3 in one register
    // and i + 4 to i + 7 in the other.
    const __m512i part0 = eight_digit_values(_mm512_permutex2var_epi64(first, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), low));
    const __m512i part1 = eight_digit_values(_mm512_permutex2var_epi64(first, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), low));
    const __m512i zeros = _mm512_set1_epi8('0');
    rest0 = _mm512_or_si512(part0, zeros);
    rest1 = _mm512_or_si512(part1, zeros);
    leads = _mm512_or_si512(lead, broadcast('0'));
    _mm512_storeu_si512(digits.rest[i], rest0);
    _mm512_storeu_si512(digits.rest[i + 4], rest1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(digits.lead + i), _mm512_cvtepi64_epi8(leads));
    // The trailing zeros of each word are its leading zero bytes; of a
    // value's digits, those of its second word, and where that is all zeros,
    // those of its first as well.
    const __m512i zeros0 = _mm512_srli_epi64(_mm512_lzcnt_epi64(part0), 3);
    const __m512i zeros1 = _mm512_srli_epi64(_mm512_lzcnt_epi64(part1), 3);
    const __m512i in_second = _mm512_permutex2var_epi64(zeros0, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), zeros1);
    const __m512i in_first = _mm512_permutex2var_epi64(zeros0, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), zeros1);
    const __m512i count = _mm512_sub_epi64(broadcast(17), in_second);
    const __mmask8 second_empty = _mm512_cmpeq_epi64_mask(in_second, broadcast(8));
    counts = _mm512_mask_sub_epi64(count, second_empty, count, in_first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits.count + i), _mm512_cvtepi64_epi32(counts));
}

// The texts are permutations of 32 bytes of each value, its sources: the
// sixteen digits after the first, the first, "0", ".", "-", four bytes not
// used, then the exponent's text (exact_exponent_words).
constexpr int source_first = 16, source_zero = 17, source_point = 18, source_minus = 19, source_exponent = 24;

// The forms of the text, each with its own permutation: form s, a point
// after digit s (0 to 15; 16: a whole number, the point past its end); form
// form_below_one + j, "0." and j zeros (0 to 3) before the digits; form
// form_scientific + n, the scientific notation of n digits (1 to 17); then
// the same after a minus, form_negative on.
constexpr int form_below_one = 17, form_scientific = 20, form_negative = 38;

struct text_permutations {
    // For the first and the second 32 bytes of a register: the indices of
    // the second half are 32 more.
    unsigned char bytes[2][2 * form_negative][32];
};

constexpr text_permutations make_text_permutations()
{
    text_permutations table{};
    for (int half = 0; half < 2; ++half) {
        for (int form = 0; form < 2 * form_negative; ++form) {
            unsigned char text[32] = {};
            int length = 0;
            const auto digit = [](int j) { return j == 0 ? source_first : j - 1; };
            const int kind = form % form_negative;
            if (form >= form_negative)
                text[length++] = source_minus;
            if (kind < form_below_one) {
                for (int j = 0; j < 17; ++j) {
                    text[length++] = static_cast<unsigned char>(digit(j));
                    if (j == kind)
                        text[length++] = source_point;
                }
            } else if (kind < form_scientific + 1) {
                text[length++] = source_zero;
                text[length++] = source_point;
                for (int j = 0; j < kind - form_below_one; ++j)
                    text[length++] = source_zero;
                for (int j = 0; j < 17; ++j)
                    text[length++] = static_cast<unsigned char>(digit(j));
            } else {
                const int n = kind - form_scientific;
                text[length++] = static_cast<unsigned char>(digit(0));
                if (n > 1)
                    text[length++] = source_point;
                for (int j = 1; j < n; ++j)
                    text[length++] = static_cast<unsigned char>(digit(j));
                for (int j = 0; j < 8; ++j)
                    text[length++] = static_cast<unsigned char>(source_exponent + j);
            }
            for (int j = 0; j < 32; ++j)
                table.bytes[half][form][j] = static_cast<unsigned char>(text[j] + 32 * half);
        }
    }
    return table;
}

constexpr text_permutations permutations = make_text_permutations();

// The texts of values i to i + 7, as write_text in exact_format.cpp writes
// them, and their lengths, of all but the whole numbers from 2^53 up; the
// mask of those it wrote.
inline __mmask8 write_texts(std::size_t i, __m512i bits, __m512i scientific, __m512i rest0, __m512i rest1,
                            __m512i leads, __m512i counts, const std::uint64_t* exponents, exact_digits& digits)
{
    const __m512i one = broadcast(1);
    const __m512i sign = _mm512_srli_epi64(bits, 63);
    // C++20 [charconv.to.chars]: the fewest characters, fixed on a tie; the
    // same conditions as in write_text.
    const __mmask8 several = _mm512_cmpgt_epi64_mask(counts, one);
    const __m512i lowest_point = _mm512_mask_blend_epi64(several, broadcast(static_cast<std::uint64_t>(-3)),
                                                         broadcast(static_cast<std::uint64_t>(-4)));
    const __mmask8 with_point = _mm512_cmple_epi64_mask(lowest_point, scientific) &
                                _mm512_cmple_epi64_mask(scientific, _mm512_sub_epi64(counts, broadcast(2)));
    const __mmask8 three_digits = _mm512_cmple_epi64_mask(scientific, broadcast(static_cast<std::uint64_t>(-100))) |
                                  _mm512_cmpge_epi64_mask(scientific, broadcast(100));
    const __m512i scientific_length = _mm512_add_epi64(
        _mm512_mask_add_epi64(counts, several, counts, one),
        _mm512_mask_blend_epi64(three_digits, broadcast(4), broadcast(5)));
    const __m512i last_exponent = _mm512_add_epi64(_mm512_sub_epi64(scientific, counts), one);
    const __mmask8 in_scientific =
        static_cast<__mmask8>(~with_point) &
        (_mm512_cmplt_epi64_mask(last_exponent, _mm512_setzero_si512()) |
         _mm512_cmpgt_epi64_mask(_mm512_add_epi64(scientific, one), scientific_length));
    const __mmask8 whole = static_cast<__mmask8>(~with_point & ~in_scientific);
    const __mmask8 below_one = with_point & _mm512_cmplt_epi64_mask(scientific, _mm512_setzero_si512());
    // Whole numbers from 2^53 up (q above 0) are left to write_text.
    const __m512i q = _mm512_sub_epi64(_mm512_and_si512(_mm512_srli_epi64(bits, 52), broadcast(0x7ff)), broadcast(1075));
    const __mmask8 left = whole & _mm512_cmpgt_epi64_mask(q, _mm512_setzero_si512());

    // The form and the length, by the cases of with_point.
    __m512i form = _mm512_mask_blend_epi64(whole, scientific, broadcast(16));
    form = _mm512_mask_blend_epi64(below_one, form, _mm512_sub_epi64(broadcast(16), scientific));
    form = _mm512_mask_blend_epi64(in_scientific, form, _mm512_add_epi64(counts, broadcast(form_scientific)));
    form = _mm512_add_epi64(form, _mm512_and_si512(_mm512_sub_epi64(_mm512_setzero_si512(), sign), broadcast(form_negative)));
    __m512i length = _mm512_mask_blend_epi64(whole, _mm512_add_epi64(counts, one), _mm512_add_epi64(scientific, one));
    length = _mm512_mask_blend_epi64(below_one, length,
                                     _mm512_sub_epi64(_mm512_add_epi64(counts, one), scientific));
    length = _mm512_mask_blend_epi64(in_scientific, length, scientific_length);
    length = _mm512_add_epi64(length, sign);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits.length + i), _mm512_cvtepi64_epi32(length));
    alignas(32) int forms[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(forms), _mm512_cvtepi64_epi32(form));

    // Each value's 32 sources: its two words of digits, then the first
    // digit, "0.-" and the exponent's text.
    const __m512i firsts = _mm512_or_si512(leads, broadcast(0x2d2e3000));
    const __m512i exponent_texts =
        _mm512_i64gather_epi64(_mm512_add_epi64(scientific, broadcast(324)), reinterpret_cast<const long long*>(exponents), 8);
    const __m512i tails0 = _mm512_permutex2var_epi64(firsts, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), exponent_texts);
    const __m512i tails1 = _mm512_permutex2var_epi64(firsts, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), exponent_texts);
    const __m512i pair_first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i pair_second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const __m512i sources[4] = {
        _mm512_permutex2var_epi64(rest0, pair_first, tails0), _mm512_permutex2var_epi64(rest0, pair_second, tails0),
        _mm512_permutex2var_epi64(rest1, pair_first, tails1), _mm512_permutex2var_epi64(rest1, pair_second, tails1)};
    for (int pair = 0; pair < 4; ++pair) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(permutations.bytes[0][forms[2 * pair]]));
        const __m256i high =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(permutations.bytes[1][forms[2 * pair + 1]]));
        const __m512i order = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        _mm512_storeu_si512(digits.text[i + 2 * pair], _mm512_permutexvar_epi8(order, sources[pair]));
    }
    return static_cast<__mmask8>(~left);
}

}  // namespace

void exact_decimals_avx512(const double* values, const shortest_power* powers, const std::uint64_t* exponents,
                           exact_digits& digits)
{
    // shortest_fast of exact_format.cpp, lane by lane, its every step the
    // same integer arithmetic, so that every decimal and every close call
    // come out as there. Lanes that are not normal, or powers of two, are
    // left to the caller; their exponents still fall within the table.
    const long long* const table = reinterpret_cast<const long long*>(powers);
    const __m512i one = broadcast(1);
    std::uint32_t found = 0, written = 0;
    alignas(64) std::uint64_t scaled_all[exact_block];
    for (std::size_t i = 0; i < exact_block; i += 8) {
        const __m512i bits = _mm512_loadu_si512(values + i);
        const __m512i fraction_bits = _mm512_and_si512(bits, broadcast((std::uint64_t{1} << 52) - 1));
        const __m512i biased = _mm512_and_si512(_mm512_srli_epi64(bits, 52), broadcast(0x7ff));
        const __mmask8 ordinary = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(biased, one), broadcast(0x7fe)) &
                                  _mm512_test_epi64_mask(fraction_bits, fraction_bits);
        const __m512i c = _mm512_or_si512(fraction_bits, broadcast(std::uint64_t{1} << 52));
        const __m512i q = _mm512_sub_epi64(biased, broadcast(1075));
        // floor(q log10 2) and floor(-k log2 10), as exact_format.cpp
        // computes them.
        const __m512i k = _mm512_srai_epi64(_mm512_mul_epi32(q, broadcast(315653)), 20);
        const __m512i minus_k = _mm512_sub_epi64(_mm512_setzero_si512(), k);
        const __m512i h = _mm512_add_epi64(
            _mm512_add_epi64(q, _mm512_srai_epi64(_mm512_mul_epi32(minus_k, broadcast(1741647)), 19)), broadcast(2));
        const __m512i at = _mm512_slli_epi64(_mm512_add_epi64(minus_k, broadcast(292)), 1);
        const __m512i g_high = _mm512_i64gather_epi64(at, table, 8);
        const __m512i g_low = _mm512_i64gather_epi64(at, table + 1, 8);
        const __m512i m = _mm512_sllv_epi64(c, h);
        __m512i fraction, unused;
        __m512i s = multiply_full(g_high, m, fraction);
        const __m512i low_part = _mm512_slli_epi64(multiply_full(g_low, m, unused), 1);
        fraction = _mm512_add_epi64(fraction, low_part);
        s = _mm512_mask_add_epi64(s, _mm512_cmplt_epu64_mask(fraction, low_part), s, one);
        const __m512i f = _mm512_srli_epi64(fraction, 4);
        const __m512i half = _mm512_srlv_epi64(g_high, _mm512_sub_epi64(broadcast(5), h));
        const __m512i r = remainder_of_ten(s);
        const __m512i below = _mm512_add_epi64(_mm512_slli_epi64(r, 60), f);
        const __m512i above = _mm512_slli_epi64(_mm512_sub_epi64(broadcast(10), r), 60);
        const __m512i reach = _mm512_add_epi64(half, f);
        const __mmask8 unsure =
            near_whole(_mm512_sub_epi64(f, half)) | near_whole(reach) | near_whole(_mm512_add_epi64(f, f));
        const __mmask8 upin = _mm512_cmple_epu64_mask(below, half);
        const __mmask8 wpin = _mm512_cmple_epu64_mask(above, reach);
        const __m512i beside = _mm512_mask_add_epi64(s, _mm512_cmpge_epu64_mask(f, broadcast(std::uint64_t{1} << 59)), s, one);
        const __m512i multiple = _mm512_sub_epi64(s, r);
        const __m512i shorter = _mm512_mask_add_epi64(multiple, wpin, multiple, broadcast(10));
        const __m512i d = _mm512_mask_blend_epi64(upin | wpin, beside, shorter);
        // 16 or 17 digits, scaled to 17.
        const __mmask8 seventeen = _mm512_cmpge_epu64_mask(d, broadcast(10000000000000000));
        const __m512i scaled = _mm512_mask_add_epi64(d, static_cast<__mmask8>(~seventeen), d,
                                                     _mm512_add_epi64(_mm512_slli_epi64(d, 3), d));
        const __m512i scientific = _mm512_mask_add_epi64(_mm512_add_epi64(k, broadcast(15)), seventeen,
                                                         _mm512_add_epi64(k, broadcast(15)), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits.scientific + i), _mm512_cvtepi64_epi32(scientific));
        _mm512_store_si512(scaled_all + i, scaled);
        found |= static_cast<std::uint32_t>(ordinary & ~unsure) << i;
    }
    // The digits, then the texts, in loops of their own as in
    // format_exact_list: one loop of all three, its chain of dependent steps
    // long, held fewer groups of values in flight.
    __m512i rest[exact_block / 4], leads[exact_block / 8], counts[exact_block / 8];
    for (std::size_t i = 0; i < exact_block; i += 8)
        write_digits(_mm512_load_si512(scaled_all + i), i, digits, rest[i / 4], rest[i / 4 + 1], leads[i / 8],
                     counts[i / 8]);
    for (std::size_t i = 0; i < exact_block; i += 8) {
        const __m512i scientific =
            _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits.scientific + i)));
        const __mmask8 texts = write_texts(i, _mm512_loadu_si512(values + i), scientific, rest[i / 4],
                                           rest[i / 4 + 1], leads[i / 8], counts[i / 8], exponents, digits);
        written |= static_cast<std::uint32_t>(texts) << i;
    }
    digits.found = found;
    digits.written = written & found;
}
