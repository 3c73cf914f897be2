// The eight decimal digits of numbers below 10^8 in vector lanes, shared by
// the fixed and the shortest formatters' vector paths. Each form is defined
// only in a file built for its instruction set, and none has linkage, so that
// no code of one path can reach a processor that lacks its instructions.
#ifndef SPECROW_OUTPUT_EIGHT_DIGITS_H
#define SPECROW_OUTPUT_EIGHT_DIGITS_H

#include <immintrin.h>

namespace {

// The eight digits of each 64-bit lane's number below 10^8, as the values 0
// to 9, the first in the lowest byte: the halves in 32-bit lanes, the
// quarters in 16-bit lanes, then the digits in bytes. 0xd1b71759 / 2^45
// divides any 32-bit number by 10^4, 5243 / 2^19 any below 10^4 by 100 and
// 6554 / 2^16 any below 100 by 10.
#ifdef __AVX2__
inline __m256i eight_digit_values(__m256i n)
{
    const __m256i ten_thousands = _mm256_srli_epi64(_mm256_mul_epu32(n, _mm256_set1_epi64x(0xd1b71759)), 45);
    const __m256i below = _mm256_sub_epi64(n, _mm256_mul_epu32(ten_thousands, _mm256_set1_epi64x(10000)));
    __m256i x = _mm256_or_si256(ten_thousands, _mm256_slli_epi64(below, 32));
    const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi32(5243)), 3);
    const __m256i below_hundred = _mm256_sub_epi32(x, _mm256_mullo_epi16(hundreds, _mm256_set1_epi32(100)));
    x = _mm256_or_si256(hundreds, _mm256_slli_epi32(below_hundred, 16));
    const __m256i tens = _mm256_mulhi_epu16(x, _mm256_set1_epi16(6554));
    const __m256i ones = _mm256_sub_epi16(x, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    return _mm256_or_si256(tens, _mm256_slli_epi16(ones, 8));
}
#endif

// The same steps on eight lanes, each with the 512-bit form of its instruction.
#ifdef __AVX512BW__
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
#endif

}  // namespace

#endif
