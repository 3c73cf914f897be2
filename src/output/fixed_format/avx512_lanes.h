// The arithmetic of the AVX-512 paths, eight values at a time, which the path
// with VBMI2 shares. Included by those paths' files only (avx512.cpp,
// avx512_vbmi2.cpp), and built with each file's flags; in an anonymous
// namespace, as kernels.h says why.
#ifndef SPECROW_FIXED_FORMAT_AVX512_LANES_H
#define SPECROW_FIXED_FORMAT_AVX512_LANES_H

#include <cstdint>

#include <immintrin.h>

#include "output/eight_digits.h"
#include "output/fixed_format/blocks_ssse3.h"

// GCC 12 takes the unset vectors that some AVX-512 intrinsics start from for
// uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// The ASCII zeros of eight digits, as in fixed_format.cpp.
constexpr std::uint64_t ascii_zeros = 0x3030303030303030ULL;

// The eight digits as ASCII text.
inline __m512i eight_digits_avx512(__m512i n)
{
    return _mm512_add_epi8(eight_digit_values(n), _mm512_set1_epi8('0'));
}

// split_fixed on eight values; `inside` has the bits of those in its range.
template <int precision>
[[gnu::always_inline]] inline void split_avx512(__m512i bits, __m512i& integer,
                                                                              __m512i& fraction, __mmask8& inside)
{
    constexpr std::uint64_t scale = decimal_scale<precision>;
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
[[gnu::always_inline]] inline __m512i split_first_decimal(__m512i fraction,
                                                                                       __m512i& tails)
{
    const __m512i first = _mm512_srli_epi64(_mm512_mul_epu32(fraction, _mm512_set1_epi64(1441151881)), 57);
    tails = eight_digits_avx512(_mm512_sub_epi64(fraction, _mm512_mul_epu32(first, _mm512_set1_epi64(100000000))));
    return first;
}

// The leading zeros of each lane's eight digits: the zero bytes below the
// lowest set bit of the digit values; the last digit's top bit keeps a zero's
// one digit.
[[gnu::always_inline]] inline __m512i leading_zeros_avx512(__m512i digits)
{
    const __m512i digit_values =
        _mm512_or_si512(_mm512_sub_epi64(digits, _mm512_set1_epi64(ascii_zeros)), _mm512_set1_epi64(INT64_MIN));
    const __m512i lowest_bit = _mm512_and_si512(digit_values, _mm512_sub_epi64(_mm512_setzero_si512(), digit_values));
    return _mm512_srli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(lowest_bit)), 3);
}

// Writes eight values, of which those outside the fast range (bits clear in
// `inside`) are written by the portable code.
template <int precision>
[[gnu::always_inline]] inline char* write_group_avx512(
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

}  // namespace

#endif
