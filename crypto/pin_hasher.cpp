/*
 * Derives a short key from a PIN by hashing it with SHA-1 and copying out the leading bytes. The
 * single shared instance keeps no data between calls, since each HashPin call creates its own
 * digest object and releases it on return.
 */
#include "crypto/pin_hasher.h"

#include <cstring>
#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/digest.h"
#include "crypto/wipe.h"

namespace {

constexpr std::uint32_t kSha1Length = 20;

// Skelwick takes the digest from the factory, Tollvane uses one of its own.
std::unique_ptr<IAlgDigest> NewSha1() {
    // This is not a template, so the branch not taken must still compile in both variants.
    if constexpr (crypto_variant::kFullAlgorithmSet) {
        return std::unique_ptr<IAlgDigest>(
            CQMBAlgorithmFactory::GetInstance()->CreateDigest(algtype::kDigestSha1));
    } else {
        return std::unique_ptr<IAlgDigest>(new (std::nothrow) CAlgSha1Digest);
    }
}

}  // namespace

CPinHasher* CPinHasher::GetInstance() {
    // Constructed on the first call; C++ makes that initialisation thread-safe.
    static CPinHasher instance;
    return &instance;
}

std::int32_t CPinHasher::HashPin(const std::uint8_t* pin, std::uint32_t pinLen, std::uint8_t* out,
                                 std::uint32_t n) {
    // An empty PIN may come with a null pointer, and n of 0 with a null out.
    if ((pin == nullptr && pinLen != 0) || n > kSha1Length || (out == nullptr && n != 0)) {
        return algresult::kBadArgument;
    }
    std::unique_ptr<IAlgDigest> sha1 = NewSha1();
    if (sha1 == nullptr) return algresult::kNoMemory;
    std::uint8_t digest[kSha1Length];
    std::uint32_t len = sizeof digest;
    const std::int32_t rc = sha1->Digest(pin, pinLen, digest, &len, algtype::kYes);
    // out is written after success only, which keeps the promise that an error leaves it
    // untouched.
    if (rc == algresult::kOk && n != 0) std::memcpy(out, digest, n);
    // Runs on failure too, because the local digest begins with the very bytes of the PIN key.
    SecureWipe(digest, sizeof digest);
    return rc;
}
