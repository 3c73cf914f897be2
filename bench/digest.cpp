// The floor of --metadata on a large spectrum: the SHA-256 of a file alone,
// taken as specrow takes the digest of data it reads in blocks (the file in
// its order on a thread of its own, a second one reading ahead of it), with
// nothing converted. Prints the digest as sha256sum does.
#include <cstdio>

#include "formats/input.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: specrow_digest FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const long size = std::ftell(file);
    background_digest digest;
    digest.start({.file = file, .file_end = static_cast<std::uint64_t>(size)});
    const input_digest result = digest.wait();
    if (result.error != 0) {
        std::fprintf(stderr, "%s: error %d\n", argv[1], result.error);
        return 1;
    }
    for (const unsigned char byte : result.digest)
        std::printf("%02x", byte);
    std::printf("  %s\n", argv[1]);
    return 0;
}
