// The digits of a list's decimals on processors with AVX-512 (F, BW, CD and
// IFMA), eight at a time. Built with those flags: paths.cpp calls it only
// where the processor has them (kernels.h says what else that asks of this
// file).
#include <cstdint>

#include <immintrin.h>

#include "output/exact_format/kernels.h"

// GCC 12 takes the unset vectors that some AVX-512 intrinsics start from for
// uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

// The eight digits of each 64-bit lane's number below 10^8, as the values 0
// to 9, the first in the lowest byte: the halves in 32-bit lanes, the
// quarters in 16-bit lanes, then the digits in bytes. 0xd1b71759 / 2^45
// divides any 32-bit number by 10^4, 5243 / 2^19 any below 10^4 by 100 and
// 6554 / 2^16 any below 100 by 10.
inline __m512i eight_digit_values(__m512i n)
{
    const __m512i ten_thousands = _mm512_srli_epi64(_mm512_mul_epu32(n, _mm512_set1_epi64(0xd1b71759)), 45);
    const __m512i below = _mm512_sub_epi64(n, _mm512_mul_epu32(ten_thousands, _mm512_set1_epi64(10000)));
    __m512i x = _mm512_or_si512(ten_thousands, _mm512_slli_epi64(below, 32));
    const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi32(5243)), 3);
    const __m512i below_hundred = _mm512_sub_epi32(x, _mm512_mullo_epi16(hundreds, _mm512_set1_epi32(100)));
    x = _mm512_or_si512(hundreds, _mm512_slli_epi32(below_hundred, 16));
    const __m512i tens = _mm512_mulhi_epu16(x, _mm512_set1_epi16(6554));
    const __m512i ones = _mm512_sub_epi16(x, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
    return _mm512_or_si512(tens, _mm512_slli_epi16(ones, 8));
}

}  // namespace

void exact_digits_avx512(const std::uint64_t* scaled, exact_digits& digits)
{
    // n = high 10^8 + low, high = lead 10^8 + first. (n / 2^8) M / 2^68, of
    // M = ceil(2^68 / 390625) below 2^52, is n / 10^8 for every n below 2^57
    // (the excess is below 2^-19, the fraction at most 1 - 2^-18.6): one
    // 52-bit product. 1441151881 / 2^57 divides any number below 10^9 by 10^8.
    const __m512i m = _mm512_set1_epi64(755578637259144);
    const __m512i hundred_million = _mm512_set1_epi64(100000000);
    const __m512i firsts = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i seconds = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    const __m512i odd = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    const __m512i even = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i zeros = _mm512_set1_epi8('0');
    for (std::size_t i = 0; i < exact_block; i += 8) {
        const __m512i n = _mm512_loadu_si512(scaled + i);
        const __m512i high =
            _mm512_srli_epi64(_mm512_madd52hi_epu64(_mm512_setzero_si512(), _mm512_srli_epi64(n, 8), m), 16);
        const __m512i low = _mm512_sub_epi64(n, _mm512_mul_epu32(high, hundred_million));
        const __m512i lead = _mm512_srli_epi64(_mm512_mul_epu32(high, _mm512_set1_epi64(1441151881)), 57);
        const __m512i first = _mm512_sub_epi64(high, _mm512_mul_epu32(lead, hundred_million));
        // Each value's two words side by side, values i to i + 3 in one
        // register and i + 4 to i + 7 in the other.
        const __m512i part0 = eight_digit_values(_mm512_permutex2var_epi64(first, firsts, low));
        const __m512i part1 = eight_digit_values(_mm512_permutex2var_epi64(first, seconds, low));
        _mm512_storeu_si512(digits.rest[i], _mm512_or_si512(part0, zeros));
        _mm512_storeu_si512(digits.rest[i + 4], _mm512_or_si512(part1, zeros));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(digits.lead + i),
                         _mm512_cvtepi64_epi8(_mm512_or_si512(lead, _mm512_set1_epi64('0'))));
        // The trailing zeros of each word are its leading zero bytes; of a
        // value's digits, those of its second word, and where that is all
        // zeros, those of its first as well.
        const __m512i zeros0 = _mm512_srli_epi64(_mm512_lzcnt_epi64(part0), 3);
        const __m512i zeros1 = _mm512_srli_epi64(_mm512_lzcnt_epi64(part1), 3);
        const __m512i in_second = _mm512_permutex2var_epi64(zeros0, odd, zeros1);
        const __m512i in_first = _mm512_permutex2var_epi64(zeros0, even, zeros1);
        const __m512i count = _mm512_sub_epi64(_mm512_set1_epi64(17), in_second);
        const __mmask8 second_empty = _mm512_cmpeq_epi64_mask(in_second, _mm512_set1_epi64(8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits.count + i),
                            _mm512_cvtepi64_epi32(_mm512_mask_sub_epi64(count, second_empty, count, in_first)));
    }
}
