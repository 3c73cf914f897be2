// OpenSSL's libcrypto, linked statically: the binary needs no library beside
// the C library. The digest's own functions are used, not EVP's, which would
// bring the whole provider machinery into the binary and its start.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/sha256.h"

#include <openssl/sha.h>

struct sha256_state {
    SHA256_CTX context;
};

sha256::sha256() : state_(new sha256_state)
{
    if (SHA256_Init(&state_->context) != 1) {
        delete state_;
        state_ = nullptr;
    }
}

sha256::~sha256() { delete state_; }

bool sha256::add(const unsigned char* bytes, std::size_t size)
{
    return state_ != nullptr && SHA256_Update(&state_->context, bytes, size) == 1;
}

bool sha256::finish(sha256_digest& digest)
{
    return state_ != nullptr && SHA256_Final(digest.data(), &state_->context) == 1;
}
