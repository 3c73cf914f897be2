// Windows CNG (bcrypt.dll, part of the system): the .exe stays one file.
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>

struct sha256_state {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

sha256::sha256() : state_(new sha256_state)
{
    // The hash object's memory is left to the system (Windows 7 and later).
    if (succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                              nullptr, 0)) &&
        succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)))
        return;
    if (state_->algorithm != nullptr)
        BCryptCloseAlgorithmProvider(state_->algorithm, 0);
    delete state_;
    state_ = nullptr;
}

sha256::~sha256()
{
    if (state_ == nullptr)
        return;
    BCryptDestroyHash(state_->hash);
    BCryptCloseAlgorithmProvider(state_->algorithm, 0);
    delete state_;
}

bool sha256::add(const unsigned char* bytes, std::size_t size)
{
    if (state_ == nullptr)
        return false;
    // The length is a ULONG, 32 bits on Windows.
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
        if (!succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0)))
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool sha256::finish(sha256_digest& digest)
{
    return state_ != nullptr &&
           succeeded(BCryptFinishHash(state_->hash, digest.data(),
                                      static_cast<ULONG>(digest.size()), 0));
}
