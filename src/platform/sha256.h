// SHA-256 (FIPS 180-4) of a byte stream, from the system's own library: the
// one each platform keeps up to date and, where the processor has them, runs
// on its SHA instructions.
#ifndef SPECROW_PLATFORM_SHA256_H
#define SPECROW_PLATFORM_SHA256_H

#include <array>
#include <cstddef>

using sha256_digest = std::array<unsigned char, 32>;

struct sha256_state;

// A digest being computed. Throws std::bad_alloc when there is no memory for
// it; a system that refuses the algorithm makes `valid` false.
class sha256 {
public:
    sha256();
    ~sha256();
    sha256(const sha256&) = delete;
    sha256& operator=(const sha256&) = delete;

    bool valid() const { return state_ != nullptr; }

    // Adds `size` bytes, which may be 0. False when the system failed.
    bool add(const unsigned char* bytes, std::size_t size);

    // The digest of every byte added; then nothing more may be added. False
    // when the system failed.
    bool finish(sha256_digest& digest);

private:
    sha256_state* state_ = nullptr;
};

#endif
