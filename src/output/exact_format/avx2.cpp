// The decimals and digits of a list's binary64 values on processors with
// AVX2, four at a time. Built with -mavx2: paths.cpp calls it only where the
// processor has AVX2 (kernels.h says what else that asks of this file).
#include <cstdint>

#include <immintrin.h>

#include "output/eight_digits.h"
#include "output/exact_format/kernels.h"

namespace {

// The digits before the trailing zeros of a value whose sixteen digits after
// the first have `nonzero` as the mask of those not zero: the first digit
// and those up to the last not zero.
inline int significant(std::uint32_t nonzero)
{
    // A builtin, not std::bit_width: a template of the standard library
    // that this file emitted could be linked into other callers.
    return 32 - __builtin_clz((nonzero & 0xffff) << 1 | 1);
}

// The digits of the block from its decimals scaled to seventeen digits, as
// exact_digits_portable makes them. The lead and the two words of eight
// digits by scalar products: AVX2 has no 64-bit product. 1441151881 / 2^57
// divides any number below 10^9 by 10^8.
inline void write_digits(const std::uint64_t* scaled, exact_digits& digits)
{
    alignas(32) std::uint32_t words[2 * exact_block];
    for (std::size_t i = 0; i < exact_block; ++i) {
        const std::uint64_t high = scaled[i] / 100000000;
        const std::uint64_t lead = (high * 1441151881) >> 57;
        digits.lead[i] = static_cast<char>('0' + lead);
        words[2 * i] = static_cast<std::uint32_t>(high - lead * 100000000);
        words[2 * i + 1] = static_cast<std::uint32_t>(scaled[i] - high * 100000000);
    }
    const __m256i zeros = _mm256_set1_epi8('0');
    for (std::size_t i = 0; i < exact_block; i += 2) {
        const __m256i part =
            eight_digit_values(_mm256_cvtepu32_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(words + 2 * i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits.rest[i]), _mm256_or_si256(part, zeros));
        const std::uint32_t nonzero = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(part, _mm256_setzero_si256())));
        digits.count[i] = significant(nonzero);
        digits.count[i + 1] = significant(nonzero >> 16);
    }
}

inline __m256i broadcast(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }

// a < b as unsigned 64-bit numbers, lane by lane (all ones where it holds):
// AVX2 compares only signed ones.
inline __m256i less_unsigned(__m256i a, __m256i b)
{
    const __m256i sign = broadcast(std::uint64_t{1} << 63);
    return _mm256_cmpgt_epi64(_mm256_xor_si256(b, sign), _mm256_xor_si256(a, sign));
}

// The high 64 bits of a * b in each lane, and the low ones in `low`, of four
// products of 32-bit halves.
inline __m256i multiply_full(__m256i a, __m256i b, __m256i& low)
{
    const __m256i low_32 = broadcast(0xffffffff);
    const __m256i a_high = _mm256_srli_epi64(a, 32), b_high = _mm256_srli_epi64(b, 32);
    const __m256i low_low = _mm256_mul_epu32(a, b);
    const __m256i high_low = _mm256_mul_epu32(a_high, b);
    const __m256i low_high = _mm256_mul_epu32(a, b_high);
    const __m256i middle =
        _mm256_add_epi64(_mm256_add_epi64(_mm256_srli_epi64(low_low, 32), _mm256_and_si256(high_low, low_32)),
                         _mm256_and_si256(low_high, low_32));
    low = _mm256_or_si256(_mm256_slli_epi64(middle, 32), _mm256_and_si256(low_low, low_32));
    return _mm256_add_epi64(
        _mm256_add_epi64(_mm256_mul_epu32(a_high, b_high), _mm256_srli_epi64(high_low, 32)),
        _mm256_add_epi64(_mm256_srli_epi64(low_high, 32), _mm256_srli_epi64(middle, 32)));
}

// x mod 10 in each lane: x mod 5 is the sum of its 16-bit pieces mod 5, as
// 2^16 leaves 1 mod 5, and of the two numbers below 10 with that remainder
// the one of x's parity. 0xcccccccd / 2^34 divides any 32-bit number by 5.
inline __m256i remainder_of_ten(__m256i x)
{
    const __m256i pieces = broadcast(0x0000ffff0000ffff);
    const __m256i pairs =
        _mm256_add_epi64(_mm256_and_si256(x, pieces), _mm256_and_si256(_mm256_srli_epi64(x, 16), pieces));
    const __m256i sum = _mm256_add_epi64(_mm256_and_si256(pairs, broadcast(0xffffffff)), _mm256_srli_epi64(pairs, 32));
    const __m256i fifths = _mm256_srli_epi64(_mm256_mul_epu32(sum, broadcast(0xcccccccd)), 34);
    const __m256i of_five = _mm256_sub_epi64(sum, _mm256_add_epi64(fifths, _mm256_slli_epi64(fifths, 2)));
    const __m256i other_parity = _mm256_and_si256(_mm256_xor_si256(of_five, x), broadcast(1));
    return _mm256_add_epi64(of_five, _mm256_add_epi64(other_parity, _mm256_slli_epi64(other_parity, 2)));
}

// The lanes whose x, a number of 2^-60, lies within 2^-57 of a whole number,
// as near_whole in exact_format.cpp (the masked number is below 2^60, so a
// signed comparison).
inline __m256i near_whole(__m256i x)
{
    const __m256i within =
        _mm256_and_si256(_mm256_add_epi64(x, broadcast(8)), broadcast((std::uint64_t{1} << 60) - 1));
    return _mm256_cmpgt_epi64(broadcast(16), within);
}

// floor(x * factor / 2^shift) of the signed numbers in the lanes, where the
// product fits 32 bits: AVX2 shifts no 64-bit lane arithmetically, but the
// 32-bit shift of the low half and of the high one (the product's sign)
// gives the same 64-bit number.
template <int shift>
inline __m256i scaled_floor(__m256i x, int factor)
{
    return _mm256_srai_epi32(_mm256_mul_epi32(x, _mm256_set1_epi64x(factor)), shift);
}

}  // namespace

void exact_decimals_avx2(const double* values, const shortest_power* powers, exact_digits& digits)
{
    // shortest_fast of exact_format.cpp, lane by lane, its every step the
    // same integer arithmetic, so that every decimal and every close call
    // come out as there. Lanes that are not normal, or powers of two, are
    // left to the caller; their exponents still fall within the table.
    const long long* const table = reinterpret_cast<const long long*>(powers);
    alignas(32) std::uint64_t scaled[exact_block];
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < exact_block; i += 4) {
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i fraction_bits = _mm256_and_si256(bits, broadcast((std::uint64_t{1} << 52) - 1));
        const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), broadcast(0x7ff));
        const __m256i ordinary = _mm256_andnot_si256(
            _mm256_cmpeq_epi64(fraction_bits, _mm256_setzero_si256()),
            _mm256_and_si256(_mm256_cmpgt_epi64(biased, _mm256_setzero_si256()),
                             _mm256_cmpgt_epi64(broadcast(0x7ff), biased)));
        const __m256i c = _mm256_or_si256(fraction_bits, broadcast(std::uint64_t{1} << 52));
        const __m256i q = _mm256_sub_epi64(biased, broadcast(1075));
        // floor(q log10 2) and floor(-k log2 10), as exact_format.cpp
        // computes them.
        const __m256i k = scaled_floor<20>(q, 315653);
        const __m256i minus_k = _mm256_sub_epi64(_mm256_setzero_si256(), k);
        const __m256i h = _mm256_add_epi64(_mm256_add_epi64(q, scaled_floor<19>(minus_k, 1741647)), broadcast(2));
        const __m256i at = _mm256_slli_epi64(_mm256_add_epi64(minus_k, broadcast(292)), 1);
        const __m256i g_high = _mm256_i64gather_epi64(table, at, 8);
        const __m256i g_low = _mm256_i64gather_epi64(table + 1, at, 8);
        const __m256i m = _mm256_sllv_epi64(c, h);
        __m256i fraction, unused;
        __m256i s = multiply_full(g_high, m, fraction);
        const __m256i low_part = _mm256_slli_epi64(multiply_full(g_low, m, unused), 1);
        fraction = _mm256_add_epi64(fraction, low_part);
        s = _mm256_sub_epi64(s, less_unsigned(fraction, low_part));
        const __m256i f = _mm256_srli_epi64(fraction, 4);
        const __m256i half = _mm256_srlv_epi64(g_high, _mm256_sub_epi64(broadcast(5), h));
        const __m256i r = remainder_of_ten(s);
        const __m256i below = _mm256_add_epi64(_mm256_slli_epi64(r, 60), f);
        const __m256i above = _mm256_slli_epi64(_mm256_sub_epi64(broadcast(10), r), 60);
        const __m256i reach = _mm256_add_epi64(half, f);
        const __m256i unsure = _mm256_or_si256(_mm256_or_si256(near_whole(_mm256_sub_epi64(f, half)), near_whole(reach)),
                                               near_whole(_mm256_add_epi64(f, f)));
        // The lanes where the multiple of ten below (above) is not in the
        // interval: not below <= half (above <= reach).
        const __m256i below_out = less_unsigned(half, below);
        const __m256i above_out = less_unsigned(reach, above);
        // f and 2^59 are below 2^63: signed.
        const __m256i beside =
            _mm256_sub_epi64(s, _mm256_cmpgt_epi64(f, broadcast((std::uint64_t{1} << 59) - 1)));
        const __m256i shorter =
            _mm256_add_epi64(_mm256_sub_epi64(s, r), _mm256_andnot_si256(above_out, broadcast(10)));
        const __m256i d = _mm256_blendv_epi8(shorter, beside, _mm256_and_si256(below_out, above_out));
        found |= static_cast<std::uint32_t>(
                     _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(unsure, ordinary))))
                 << i;
        // 16 or 17 digits, scaled to 17 (d is below 2^63: signed).
        const __m256i seventeen = _mm256_cmpgt_epi64(d, broadcast(10000000000000000 - 1));
        const __m256i scaled_d = _mm256_add_epi64(
            d, _mm256_andnot_si256(seventeen, _mm256_add_epi64(_mm256_slli_epi64(d, 3), d)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(scaled + i), scaled_d);
        const __m256i scientific = _mm256_sub_epi64(_mm256_add_epi64(k, broadcast(15)), seventeen);
        const __m256i packed = _mm256_permutevar8x32_epi32(scientific, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digits.scientific + i), _mm256_castsi256_si128(packed));
    }
    write_digits(scaled, digits);
    digits.found = found;
    digits.written = 0;
}
