// Values as the data and axis files store them, decoded to binary64.
#ifndef SPECROW_VALUES_H
#define SPECROW_VALUES_H

#include <cstddef>
#include <string_view>

// How a file stores its values: the width of one value, its decoder and how
// many values (1 real, 2 complex) belong to one point of one record.
struct value_layout {
    double (*value_at)(const unsigned char*) = nullptr;  // exact; byte order from IS_BIG_ENDIAN
    std::size_t value_bytes = 0;
    std::size_t values_per_point = 1;
};

// Sets the decoder and width for a format as IRFMT or XFMT writes it: empty
// or "D" binary64, "F" binary32, "I", "S", "C" signed integers of 4, 2 and 1
// bytes. False, and `stored` unchanged, for any other format.
bool choose_format(std::string_view format, value_layout& stored);

// Sets the values per point for a kind as IKKF writes it: empty or "REAL" 1,
// "CPLX" 2. False, and `stored` unchanged, for any other kind.
bool choose_kind(std::string_view kind, value_layout& stored);

// Reverses the order of the 8 bytes of `value`.
void reverse8(double& value);

#endif
