// What the shortest-digit formatter's list paths share: the block of digits
// that each path makes of a block of decimals, and each path's entry. One
// file per instruction set (avx2.cpp, avx512.cpp) is built with that set's
// flags; paths.cpp chooses among them at run time. Internal to the
// formatter: everyone else calls exact_format.h.
//
// The vector files keep the rules of src/output/fixed_format/kernels.h: they
// define nothing but their entries below, what they share lies in an
// anonymous namespace, and nothing in them runs before main
// (tests/vector_symbols.cmake checks the objects for this).
#ifndef SPECROW_EXACT_FORMAT_KERNELS_H
#define SPECROW_EXACT_FORMAT_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "output/exact_format.h"

// How many values a list formats at a time.
constexpr std::size_t exact_block = 32;

// The digits of a block of decimals, each scaled to seventeen digits.
struct exact_digits {
    char rest[exact_block][16];  // the sixteen digits after the first, as characters
    char lead[exact_block];      // the first digit, as a character
    int count[exact_block];      // the digits before the trailing zeros, the first included
};

// Each fills `digits` from the exact_block numbers at `scaled`, every one
// from 10^16 to 10^17 - 1; the vector ones only on a processor that
// exact_path_supported accepts for them.
void exact_digits_portable(const std::uint64_t* scaled, exact_digits& digits);
void exact_digits_avx2(const std::uint64_t* scaled, exact_digits& digits);
void exact_digits_avx512(const std::uint64_t* scaled, exact_digits& digits);

// The same on `path`, which exact_path_supported must accept.
void exact_digits_on(exact_path path, const std::uint64_t* scaled, exact_digits& digits);

#endif
