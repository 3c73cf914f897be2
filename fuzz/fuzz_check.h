// Shared by the fuzz targets: a check that stops the run on the first broken
// property, and a stream over bytes in memory.
#ifndef SPECROW_FUZZ_CHECK_H
#define SPECROW_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

// An abort is what libFuzzer and the replay runner both take as a finding.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,  \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// A read-only stream over a copy of `size` bytes, zero bytes included.
inline std::FILE* memory_input(const unsigned char* data, std::size_t size, std::string& storage)
{
    storage.assign(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(storage.data(), storage.size(), "r");
    FUZZ_CHECK(in != nullptr);
    return in;
}

#endif
