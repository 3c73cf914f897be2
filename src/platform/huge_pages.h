// A hint to back a large block with large pages.
#ifndef SPECROW_PLATFORM_HUGE_PAGES_H
#define SPECROW_PLATFORM_HUGE_PAGES_H

#include <cstddef>

// Asks the system to back the whole 2 MiB pages inside `block` with large
// pages. Only a hint: it may be ignored, and where the system has no such hint
// nothing happens. Never fails, never changes the bytes.
void prefer_huge_pages(unsigned char* block, std::size_t size);

// Asks the system to give the whole pages inside `block` their memory now, as
// the first write to each would. Only a hint, like prefer_huge_pages: it may
// be ignored, and where the system has no such request nothing happens. Never
// fails, never changes the bytes.
void populate_pages(unsigned char* block, std::size_t size);

#endif
