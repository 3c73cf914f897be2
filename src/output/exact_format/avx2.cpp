// The digits of a list's decimals on processors with AVX2, two at a time.
// Built with -mavx2: paths.cpp calls it only where the processor has AVX2
// (kernels.h says what else that asks of this file).
#include <cstdint>

#include <immintrin.h>

#include "output/exact_format/kernels.h"

namespace {

// The eight digits of each 64-bit lane's number below 10^8, as the values 0
// to 9, the first in the lowest byte: the halves in 32-bit lanes, the
// quarters in 16-bit lanes, then the digits in bytes. 0xd1b71759 / 2^45
// divides any 32-bit number by 10^4, 5243 / 2^19 any below 10^4 by 100 and
// 6554 / 2^16 any below 100 by 10.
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

// The digits before the trailing zeros of a value whose sixteen digits after
// the first have `nonzero` as the mask of those not zero: the first digit
// and those up to the last not zero.
inline int significant(std::uint32_t nonzero)
{
    // A builtin, not std::bit_width: a template of the standard library
    // that this file emitted could be linked into other callers.
    return 32 - __builtin_clz((nonzero & 0xffff) << 1 | 1);
}

}  // namespace

void exact_digits_avx2(const std::uint64_t* scaled, exact_digits& digits)
{
    // The lead and the two words of eight digits, by scalar products: AVX2
    // has no 64-bit product. 1441151881 / 2^57 divides any number below 10^9
    // by 10^8.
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
