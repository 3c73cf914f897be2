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

struct shortest_power;  // output/shortest_powers.h

// How many values a list formats at a time.
constexpr std::size_t exact_block = 32;

// The decimals, digits and perhaps texts of a block of values.
struct exact_digits {
    char rest[exact_block][16];  // the sixteen digits after the first, as characters
    char lead[exact_block];      // the first digit, as a character
    int count[exact_block];      // the digits before the trailing zeros, the first included
    int scientific[exact_block];  // the exponent of the scientific notation
    std::uint32_t found = 0;      // bit i: value i's decimal was found (shortest_fast's for a binary64)
    // Where a path writes the texts too (avx512): bit i of `written` says
    // that text[i] holds value i's whole text, sign included, its first
    // length[i] characters, as format_exact writes it.
    std::uint32_t written = 0;
    char text[exact_block][32];
    int length[exact_block];
};

// Fills the digits (rest, lead, count) from the exact_block numbers at
// `scaled`, each a decimal scaled to seventeen digits (10^16 to 10^17 - 1).
// A number out of that range gives digits of no meaning.
void exact_digits_portable(const std::uint64_t* scaled, exact_digits& digits);

// Finds the decimals of the exact_block binary64 values at `values` as
// exact_format.cpp's shortest_fast does, from the table `powers`
// (shortest_powers.h, passed in so that this file holds no copy of it), and
// fills found, scientific and the digits (for the values not found, they
// hold no meaning); writes no text (written 0). Only where the processor has
// the avx2 path.
void exact_decimals_avx2(const double* values, const shortest_power* powers, exact_digits& digits);

// The same, and the texts of all found but the whole numbers from 2^53 up
// (whose exact digits exact_format.cpp writes), with the exponents'
// texts from `exponents` (exact_exponent_words). Only where the processor
// has the avx512 path.
void exact_decimals_avx512(const double* values, const shortest_power* powers, const std::uint64_t* exponents,
                           exact_digits& digits);

// "e+07", "e-308", ..., the exponent of the scientific notation with at least
// two digits, for every exponent from -324 to 308 (at [exponent + 324]): the
// characters as a word stored as it is, their number in its last byte.
const std::uint64_t* exact_exponent_words();

// Where `path` has vector code for the decimals (avx2, avx512): fills
// `digits` as its exact_decimals_PATH does and returns true. Else false.
bool exact_decimals_on(exact_path path, const double* values, exact_digits& digits);

#endif
