#include "platform/sha256.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string hex(const sha256_digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// The digest of `message` added in pieces of `piece` bytes (0: all at once,
// after an empty piece).
std::string digest_of(const std::string& message, std::size_t piece)
{
    sha256 hash;
    EXPECT_TRUE(hash.valid());
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    if (piece == 0) {
        EXPECT_TRUE(hash.add(bytes, 0));
        EXPECT_TRUE(hash.add(bytes, message.size()));
    } else {
        for (std::size_t at = 0; at < message.size(); at += piece)
            EXPECT_TRUE(hash.add(bytes + at, std::min(piece, message.size() - at)));
    }
    sha256_digest digest{};
    EXPECT_TRUE(hash.finish(digest));
    return hex(digest);
}

// The test vectors of FIPS 180-4's examples (NIST's "SHA256.pdf" and the
// one-million-a message of FIPS 180-2), each added whole and in pieces that
// straddle the 64-byte blocks.
TEST(Sha256, StandardVectors)
{
    struct row {
        const char* label;
        std::string message;
        const char* expected;
    } rows[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(digest_of(r.message, 0), r.expected);
        EXPECT_EQ(digest_of(r.message, 1), r.expected);
        EXPECT_EQ(digest_of(r.message, 63), r.expected);
        EXPECT_EQ(digest_of(r.message, 4097), r.expected);
    }
}

}  // namespace
