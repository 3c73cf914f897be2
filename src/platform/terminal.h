// Whether a stream is a terminal, where a progress line may be drawn.
#ifndef SPECROW_PLATFORM_TERMINAL_H
#define SPECROW_PLATFORM_TERMINAL_H

#include <cstdio>

bool is_terminal(std::FILE* stream);

#endif
