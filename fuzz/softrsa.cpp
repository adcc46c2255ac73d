// The query library's software RSA: the public key as base64 text and a signature from the
// caller, a raw key and block for the public operation, and its DES-ECB decryption with the
// padding removed.
#include <cstring>

#include "fuzz/fuzz_bytes.h"
#include "softrsa/alg_util.h"
#include "softrsa/soft_rsa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    CAlgUtil* util = CAlgUtil::Instance();
    switch (in.Pick(3)) {
        case 0: {
            const std::string keyText = in.Text();
            const std::vector<std::uint8_t> signature = in.Chunk();
            const std::vector<std::uint8_t> message = in.Rest();
            util->VerifySignature(keyText.data(), static_cast<std::uint32_t>(keyText.size()),
                                  message.data(), static_cast<std::uint32_t>(message.size()),
                                  signature.data(), static_cast<std::uint32_t>(signature.size()));
            break;
        }
        case 1: {
            SoftRSAPublicKey key = {};
            const std::vector<std::uint8_t> raw = in.Bytes(sizeof key);
            if (!raw.empty()) std::memcpy(&key, raw.data(), raw.size());
            // A full-width exponent costs a thousand multiplications; most inputs take a short
            // one, so that the fuzzer gets through many keys.
            if (in.Pick(8) != 0) std::memset(key.exponent, 0, sizeof key.exponent - 4);
            const std::vector<std::uint8_t> block = in.Rest();
            std::uint8_t out[256];
            std::uint32_t outLen = sizeof out;
            if (RsaPublicBlock(out, &outLen, block.data(), static_cast<std::uint32_t>(block.size()),
                               &key) == 0)
                FUZZ_CHECK(outLen <= sizeof out);
            PublicKeyBlob blob = {};
            std::memcpy(blob.modulus, key.modulus, sizeof blob.modulus);
            blob.exponent = key.exponentBytes;
            blob.bits = 1024;
            CAlgSoftRSACrypt rsa(CAlgAbstractRSACrypt::kMaxModulusBytes);
            std::uint8_t digest[20] = {};
            rsa.Verify(1, digest, sizeof digest, block.data(),
                       static_cast<std::uint32_t>(block.size()), &blob);
            break;
        }
        default: {
            std::uint8_t key[8] = {};
            const std::vector<std::uint8_t> keyBytes = in.Bytes(sizeof key);
            std::copy(keyBytes.begin(), keyBytes.end(), key);
            const std::uint32_t capacity = in.U16() % 1200;
            const std::vector<std::uint8_t> cipher = in.Rest();
            std::vector<std::uint8_t> out(capacity + 1);
            std::uint32_t n = capacity;
            if (util->DesEcbDecrypt(cipher.data(), static_cast<std::uint32_t>(cipher.size()),
                                    out.data(), &n, key, 0) == 0)
                FUZZ_CHECK(n <= capacity && n <= cipher.size());
            std::uint32_t len = static_cast<std::uint32_t>(cipher.size());
            if (UnpadData(cipher.data(), &len) == 0) FUZZ_CHECK(len <= cipher.size());
            break;
        }
    }
    return 0;
}
