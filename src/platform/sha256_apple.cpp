// CommonCrypto, part of the system on macOS.
#include "platform/sha256.h"

#include <CommonCrypto/CommonDigest.h>

#include <algorithm>
#include <cstdint>

struct sha256_state {
    CC_SHA256_CTX context;
};

sha256::sha256() : state_(new sha256_state) { CC_SHA256_Init(&state_->context); }

sha256::~sha256() { delete state_; }

bool sha256::add(const unsigned char* bytes, std::size_t size)
{
    if (state_ == nullptr)
        return false;
    // CC_LONG counts in 32 bits.
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, UINT32_MAX);
        CC_SHA256_Update(&state_->context, bytes, static_cast<CC_LONG>(piece));
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool sha256::finish(sha256_digest& digest)
{
    return state_ != nullptr && CC_SHA256_Final(digest.data(), &state_->context) == 1;
}
