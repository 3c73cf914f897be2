// Fixed-point text of binary64 values, as printf's "%.Nf" writes it.
#ifndef SPECROW_FIXED_FORMAT_H
#define SPECROW_FIXED_FORMAT_H

#include <cstddef>

// The most characters format_fixed writes for any value and precision up to 9:
// a sign, 309 integer digits, the point and 9 decimals.
constexpr std::size_t fixed_max_chars = 320;

// Writes `value` with `precision` (0 to 9) digits after the point, byte for byte
// what printf's "%.*f" writes in the C locale: exact value rounded half to even,
// "-" on every negative value (also one that rounds to zero, and -0.0),
// "inf", "-inf", "nan", "-nan". Writes no terminator; returns the end of the text.
// `out` must have room for fixed_max_chars characters.
char* format_fixed(char* out, double value, int precision);

// format_fixed with precision 9 and 5, the converter's two, made for them.
char* format_fixed_9(char* out, double value);
char* format_fixed_5(char* out, double value);

#endif
