#include "platform/huge_pages.h"

// macOS has no transparent large pages to ask for, and Windows gives large
// pages only to a process holding the lock-pages privilege.
void prefer_huge_pages(unsigned char*, std::size_t) {}

// Neither has a request to give memory before its first write.
void populate_pages(unsigned char*, std::size_t) {}
