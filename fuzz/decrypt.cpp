// ECB and CBC decryption with the padding removed, over each cipher and padding of the
// deliverable: any ciphertext, key and capacity. What encrypts decrypts to itself.
#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "fuzz/fuzz_bytes.h"

// The input picks a cipher, a padding, ECB or CBC, a key and a capacity, then its remaining bytes
// are decrypted as they stand. If padding is in use, the same bytes are next encrypted and
// decrypted again and must come back unchanged. The first part may fail freely; in the second only
// the encryption may.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    CQMBAlgorithmFactory* factory = CQMBAlgorithmFactory::GetInstance();
    static const int kCiphers[] = {algtype::kDes, algtype::k3Des, algtype::kAes};
    static const int kPaddings[] = {algtype::kPaddingPkcs7, algtype::kPaddingDidAv};
    std::unique_ptr<IAlgSymEncrypt> cipher(factory->CreateSymEncrypt(kCiphers[in.Pick(3)]));
    if (!cipher) return 0;
    std::int32_t blockSize = 0;
    FUZZ_CHECK(cipher->GetBlockSize(&blockSize) == 0 && blockSize > 0);
    std::unique_ptr<IAlgDataPadding> padding(
        factory->CreateDataPadding(kPaddings[in.Pick(2)], blockSize));
    // The key is passed without a length, so the buffer has the 32 bytes of the longest AES key,
    // and a short draw leaves the rest zero.
    std::uint8_t key[32] = {};
    const std::vector<std::uint8_t> keyBytes = in.Bytes(sizeof key);
    std::copy(keyBytes.begin(), keyBytes.end(), key);
    std::uint8_t iv[32] = {};
    const std::vector<std::uint8_t> ivBytes = in.Bytes(sizeof iv);
    std::copy(ivBytes.begin(), ivBytes.end(), iv);
    const bool cbc = in.Flag();
    // Each call builds a new mode that starts from iv. Padding and cipher stay owned by this
    // function and, declared earlier, outlive the modes that point to them.
    auto makeMode = [&] {
        return std::unique_ptr<CAlgEncryptMode>(
            cbc ? factory->CreateCBCEncrypt(padding.get(), cipher.get(), iv)
                : factory->CreateECBEncrypt(padding.get(), cipher.get()));
    };
    std::unique_ptr<CAlgEncryptMode> mode = makeMode();
    if (!mode) return 0;
    const std::int32_t unpad = in.Flag() ? algtype::kYes : 0;
    const std::uint32_t capacity = in.U16() % 2100;
    const std::vector<std::uint8_t> bytes = in.Rest();

    // One byte more than the capacity, so that data() is a valid pointer at capacity 0 too.
    std::vector<std::uint8_t> out(capacity + 1);
    std::uint32_t n = capacity;
    if (mode->Decrypt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), out.data(), &n, key,
                      unpad) == 0)
        FUZZ_CHECK(n <= capacity && n <= bytes.size());

    // The round trip of a whole message, on fresh chaining values.
    if (unpad != algtype::kYes) return 0;
    mode = makeMode();
    // A separate object, so that decryption starts from iv and not from where encryption left the
    // chain.
    std::unique_ptr<CAlgEncryptMode> decryptor = makeMode();
    std::vector<std::uint8_t> cipherText(bytes.size() + 2 * 512);
    std::uint32_t c = static_cast<std::uint32_t>(cipherText.size());
    if (mode->Encrypt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), cipherText.data(), &c,
                      key, unpad) != 0)
        return 0;
    FUZZ_CHECK(c <= cipherText.size());
    std::vector<std::uint8_t> back(c);
    std::uint32_t b = c;
    // Key, iv and padding match the encryption and b allows for the whole ciphertext, so a failure
    // here is a finding.
    FUZZ_CHECK(decryptor->Decrypt(cipherText.data(), c, back.data(), &b, key, unpad) == 0);
    back.resize(b);
    FUZZ_CHECK(back == bytes);
    return 0;
}
