// How to ask the compiler to check a printf-like function's arguments.
#ifndef SPECROW_PLATFORM_PRINTF_FORMAT_H
#define SPECROW_PLATFORM_PRINTF_FORMAT_H

// Argument `format_index` is the format, the arguments follow from
// `first_argument` on. MinGW's "printf" checks the formats of Microsoft's C
// runtime, which knows no %zu; the program's printf family is MinGW's own,
// which writes what C99 says ("gnu_printf").
#if defined(__MINGW32__)
#define SPECROW_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#elif defined(__GNUC__)
#define SPECROW_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define SPECROW_PRINTF_FORMAT(format_index, first_argument)
#endif

#endif
