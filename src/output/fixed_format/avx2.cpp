// The lists on processors with AVX2, four values at a time. Built with
// -mavx2: paths.cpp calls it only where the processor has AVX2 (kernels.h
// says what else that asks of this file).
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "output/eight_digits.h"
#include "output/fixed_format/blocks_ssse3.h"
#include "output/fixed_format/kernels.h"

namespace {

// The eight digits as ASCII text.
inline __m256i eight_digits_avx2(__m256i n)
{
    return _mm256_add_epi8(eight_digit_values(n), _mm256_set1_epi8('0'));
}

}  // namespace

template <int precision>
char* format_list_avx2(char* out, const double* values, std::size_t count, line_ends& ends)
{
    constexpr std::uint64_t scale = decimal_scale<precision>;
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

template char* format_list_avx2<9>(char* out, const double* values, std::size_t count, line_ends& ends);
template char* format_list_avx2<5>(char* out, const double* values, std::size_t count, line_ends& ends);
