// Whether a stream is a terminal, where a progress line may be drawn, and how
// wide it is.
#ifndef SPECROW_PLATFORM_TERMINAL_H
#define SPECROW_PLATFORM_TERMINAL_H

#include <cstddef>
#include <cstdio>

// True where `stream` is a terminal that takes "\r" and "\033[K" (on Windows,
// a console whose virtual-terminal processing could be turned on).
bool is_terminal(std::FILE* stream);

// The columns of the terminal behind `stream`; 0 when not known.
std::size_t terminal_width(std::FILE* stream);

#endif
