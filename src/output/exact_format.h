// The shortest decimal text of a stored value: every bit of the data, for
// --exact.
#ifndef SPECROW_EXACT_FORMAT_H
#define SPECROW_EXACT_FORMAT_H

#include <cstddef>

#include "formats/values.h"

// The most characters format_exact writes: a binary64's shortest form in
// scientific notation, "-1.2345678901234567e-308".
constexpr std::size_t exact_max_chars = 24;

// The room format_exact needs at `out`: its text, and bytes past the text
// that it may overwrite, as it writes whole groups of digits.
constexpr std::size_t exact_room = 40;

// Writes `value`, decoded from a value stored as `kind`, as the shortest
// decimal that reads back to the value as stored, as std::to_chars without a
// precision writes it: a binary64 to the same binary64, a binary32 (the value
// converted back, exactly) to the same binary32, so 0.1f is "0.1"; integers
// as integers ("-12"). Scientific notation where it is shorter ("1.5e-07");
// "nan", "-nan", "inf", "-inf" as the default layout writes them; -0.0 as
// "-0". `out` must have room for exact_room characters. Writes no terminator;
// returns the end of the text.
char* format_exact(char* out, double value, value_kind kind);

// Writes the `count` values as format_exact writes them, each followed by a
// comma, or by a line feed when it is the last of a line: the values form
// lines of `fields` values each (0: no line ends), of which the first
// `binary64_leading` of each line are binary64 whatever `kind` says (the
// field and the g-value before a point's values). `out` must have room for
// count * (exact_max_chars + 1) + exact_room characters. Returns the end of
// the text.
char* format_exact_list(char* out, const double* values, std::size_t count, std::size_t fields,
                        std::size_t binary64_leading, value_kind kind);

// The code that makes a list's digits: portable C++, built and usable
// everywhere, and vector code for x86-64 processors with AVX2, or with
// AVX-512 (F, BW, CD, IFMA, VBMI), chosen at run time. All write the same
// bytes.
enum class exact_path { portable, avx2, avx512 };

// Whether this processor can run `path`; portable is always true.
bool exact_path_supported(exact_path path);

// The fastest path this processor supports, decided at the first call; the
// one that format_exact_list above takes.
exact_path best_exact_path();

// format_exact_list on `path`, which exact_path_supported must accept.
char* format_exact_list(char* out, const double* values, std::size_t count, std::size_t fields,
                        std::size_t binary64_leading, value_kind kind, exact_path path);

#endif
