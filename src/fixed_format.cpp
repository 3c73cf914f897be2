#include "fixed_format.h"

#include <charconv>

char* format_fixed(char* out, double value, int precision)
{
    return std::to_chars(out, out + fixed_max_chars, value, std::chars_format::fixed, precision).ptr;
}
