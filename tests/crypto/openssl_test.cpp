// Cross-checks against OpenSSL's libcrypto on random keys, inputs and lengths.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <random>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_helpers.h"
#include "crypto/encode.h"
#include "test_util.h"

namespace {

// The fixed seed repeats the same raw draws on each run. The generator is shared by the tests, so
// running one test alone gives it other inputs than a full run does. Lengths also depend on the
// standard library, whose distributions are not specified bit for bit.
std::mt19937 rng(20261230);

Bytes RandomBytes(std::size_t n) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

std::size_t RandomLength(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
}

// Lengths about the block boundaries (8 and 16 bytes for the ciphers, 64 for the digests, 56
// where the length field no longer fits), each taken for four rounds in a row, so that each
// meets every mode and padding; random lengths after them.
const std::size_t kCipherEdges[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33};
// A digest appends one marker byte and an 8-byte length: 55 + 9 = 64 still fits one block, while
// 56 spills into a second. 119 and 120 are the same edge one block later.
const std::size_t kDigestEdges[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};

template <std::size_t N>
std::size_t EdgeThenRandom(int round, const std::size_t (&edges)[N], std::size_t lo,
                           std::size_t hi) {
    // With ten edges, rounds 0 to 3 take the first, rounds 36 to 39 the last, and round 40 is the
    // first to draw a random length between lo and hi, both included.
    const std::size_t at = static_cast<std::size_t>(round) / 4;
    return at < N ? edges[at] : RandomLength(lo, hi);
}

template <std::size_t N>
constexpr int EdgeRounds(const std::size_t (&)[N]) {
    // The factor must match the divisor in EdgeThenRandom, or the loops would end before the last
    // edges or spend fewer random rounds than they add.
    return static_cast<int>(4 * N);
}

// OpenSSL reference for one cipher in ECB or CBC; DES itself sits in OpenSSL's legacy provider,
// so it goes through the low-level functions.
Bytes Reference(std::int32_t type, bool cbc, const Bytes& key, const Bytes& iv, const Bytes& data,
                bool pkcs7) {
    // The low-level DES calls do no padding, so PKCS#7 is added by hand here. Without it, data
    // must already be whole blocks.
    if (type == algtype::kDes) {
        Bytes in = data;
        if (pkcs7) {
            // The count is also the byte value: 13 bytes get three bytes of 03, and 16 bytes get a
            // full block of eight 08.
            in.insert(in.end(), 8 - data.size() % 8,
                      static_cast<std::uint8_t>(8 - data.size() % 8));
        }
        DES_cblock k;
        std::copy(key.begin(), key.end(), k);
        DES_key_schedule ks;
        // The unchecked variant takes a key with wrong parity bits, which random keys nearly
        // always have.
        DES_set_key_unchecked(&k, &ks);
        Bytes out(in.size());
        if (cbc) {
            DES_cblock ivec;
            // Works on a copy because DES_ncbc_encrypt writes the last ciphertext block back into
            // the vector, and iv is the caller's constant.
            std::copy(iv.begin(), iv.end(), ivec);
            DES_ncbc_encrypt(in.data(), out.data(), static_cast<long>(in.size()), &ks, &ivec,
                             DES_ENCRYPT);
        } else {
            for (std::size_t i = 0; i < in.size(); i += 8) {
                DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(in.data() + i),
                                reinterpret_cast<DES_cblock*>(out.data() + i), &ks, DES_ENCRYPT);
            }
        }
        return out;
    }
    // The two-key form of triple DES takes 16 key bytes, which matches the key length in kCiphers.
    const EVP_CIPHER* c = type == algtype::k3Des ? (cbc ? EVP_des_ede_cbc() : EVP_des_ede_ecb())
                                                 : (cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns Bytes.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), c, nullptr, key.data(), cbc ? iv.data() : nullptr), 1);
    // With padding off, the final step fails unless the data is whole blocks, so callers must pass
    // data they have padded themselves.
    EVP_CIPHER_CTX_set_padding(ctx.get(), pkcs7 ? 1 : 0);
    Bytes out(data.size() + 32);
    int len = 0, fin = 0;
    EXPECT_EQ(
        EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())),
        1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &fin), 1);
    // Update and final each write a part. For 17 bytes under AES with PKCS#7, update gives 16 and
    // final another 16, so the result is 32 bytes.
    out.resize(static_cast<std::size_t>(len + fin));
    return out;
}

struct CipherInfo {
    std::int32_t type;
    // Both lengths are in bytes. The initial vector and the CBC-MAC are one block long.
    std::size_t block, key;
};
const CipherInfo kCiphers[] = {
    {algtype::kDes, 8, 8}, {algtype::k3Des, 8, 16}, {algtype::kAes, 16, 16}};

TEST(OpenSsl, BlockCiphersInEcbAndCbcWithBothPaddings) {
    CQMBAlgorithmFactory* f = CQMBAlgorithmFactory::GetInstance();
    for (const CipherInfo& ci : kCiphers) {
        std::unique_ptr<IAlgSymEncrypt> cipher(f->CreateSymEncrypt(ci.type));
        std::unique_ptr<IAlgDataPadding> pkcs7(
            f->CreateDataPadding(algtype::kPaddingPkcs7, static_cast<std::int32_t>(ci.block)));
        std::unique_ptr<IAlgDataPadding> didav(f->CreateDataPadding(algtype::kPaddingDidAv, 8));
        for (int round = 0; round < EdgeRounds(kCipherEdges) + 60; ++round) {
            const Bytes key = RandomBytes(ci.key), iv = RandomBytes(ci.block);
            const bool cbc = round % 2 == 1;
            // Each four rounds run ECB then CBC with PKCS#7, then ECB and CBC with the 80-padding.
            // A 16-byte cipher stays with PKCS#7, because the other padding fills up to multiples
            // of 8 and could end in half a block.
            const bool usePkcs7 = ci.block == 16 || round % 4 < 2;
            Bytes data = RandomBytes(EdgeThenRandom(round, kCipherEdges, 1, 200));
            SCOPED_TRACE(testing::Message()
                         << "type " << ci.type << (cbc ? " CBC" : " ECB")
                         << (usePkcs7 ? " pkcs7 " : " 80-padding ") << data.size());
            IAlgDataPadding* pad = usePkcs7 ? pkcs7.get() : didav.get();
            std::unique_ptr<CAlgEncryptMode> mode(
                cbc ? f->CreateCBCEncrypt(pad, cipher.get(), iv.data())
                    : f->CreateECBEncrypt(pad, cipher.get()));
            // Padding adds at most one whole block, when the data already ends on a boundary.
            Bytes ours(data.size() + ci.block);
            auto len = static_cast<std::uint32_t>(ours.size());
            ASSERT_EQ(mode->Encrypt(data.data(), static_cast<std::uint32_t>(data.size()),
                                    ours.data(), &len, key.data(), 1),
                      algresult::kOk);
            ours.resize(len);
            Bytes padded = data;
            if (!usePkcs7) {
                // OpenSSL has no such padding, so it is built here and encrypted with padding off.
                // Rounding up takes 8 bytes plus the marker, 9, to 16.
                padded.push_back(0x80);
                padded.resize((padded.size() + 7) / 8 * 8, 0);
            }
            EXPECT_EQ(ToHex(ours), ToHex(Reference(ci.type, cbc, key, iv, padded, usePkcs7)));
            Bytes back(ours.size());
            // Decryption needs room for the full ciphertext length, though the plain text comes
            // out shorter.
            len = static_cast<std::uint32_t>(back.size());
            // The same object decrypts what it encrypted. In CBC this works because the final
            // encryption returned it to the initial vector.
            ASSERT_EQ(mode->Decrypt(ours.data(), static_cast<std::uint32_t>(ours.size()),
                                    back.data(), &len, key.data(), 1),
                      algresult::kOk);
            back.resize(len);
            EXPECT_EQ(back, data);
        }
    }
}

TEST(OpenSsl, CbcMacIsTheLastCbcBlock) {
    for (const CipherInfo& ci : kCiphers) {
        for (int round = 0; round < EdgeRounds(kCipherEdges) + 40; ++round) {
            const Bytes key = RandomBytes(ci.key), iv = RandomBytes(ci.block);
            const Bytes data = RandomBytes(EdgeThenRandom(round, kCipherEdges, 1, 100));
            const std::int32_t padType =
                ci.block == 8 ? algtype::kPaddingDidAv : algtype::kPaddingPkcs7;
            Bytes padded = data;
            if (padType == algtype::kPaddingDidAv) {
                padded.push_back(0x80);
                padded.resize((padded.size() + 7) / 8 * 8, 0);
            }
            // Just the 80-padding was added above. PKCS#7 is left to Reference, since adding it
            // here too would pad twice.
            const Bytes ref =
                Reference(ci.type, true, key, iv, padded, padType == algtype::kPaddingPkcs7);
            std::uint8_t mac[16];
            std::uint32_t len = sizeof mac;
            ASSERT_EQ(CbcMac(ci.type, padType, data.data(), static_cast<std::uint32_t>(data.size()),
                             mac, &len, key.data(), iv.data()),
                      algresult::kOk);
            // The MAC is one block, 8 or 16 bytes, although the capacity offered is 16 for each
            // cipher.
            ASSERT_EQ(len, ci.block);
            EXPECT_EQ(ToHex(mac, len), ToHex(ref.data() + ref.size() - ci.block, ci.block));
        }
    }
}

TEST(OpenSsl, Digests) {
    CQMBAlgorithmFactory* f = CQMBAlgorithmFactory::GetInstance();
    std::unique_ptr<IAlgDigest> sha1(f->CreateDigest(algtype::kDigestSha1));
    std::unique_ptr<IAlgDigest> md5(f->CreateDigest(algtype::kDigestMd5));
    std::unique_ptr<IAlgDigest> both(f->CreateDigest(algtype::kDigestMd5Sha1));
    for (int round = 0; round < EdgeRounds(kDigestEdges) + 200; ++round) {
        const Bytes data = RandomBytes(EdgeThenRandom(round, kDigestEdges, 0, 300));
        unsigned char refSha1[20], refMd5[16];
        ASSERT_EQ(EVP_Digest(data.data(), data.size(), refSha1, nullptr, EVP_sha1(), nullptr), 1);
        ASSERT_EQ(EVP_Digest(data.data(), data.size(), refMd5, nullptr, EVP_md5(), nullptr), 1);
        // Fed in two random pieces.
        const std::size_t cut = RandomLength(0, data.size());
        // The three objects live through all rounds, so a final call must leave a digest ready for
        // a new message, or the next round would fail.
        for (IAlgDigest* d : {sha1.get(), md5.get(), both.get()}) {
            if (cut > 0) {
                ASSERT_EQ(
                    d->Digest(data.data(), static_cast<std::uint32_t>(cut), nullptr, nullptr, 0),
                    0);
            }
            std::uint8_t out[36];
            std::uint32_t len = sizeof out;
            ASSERT_EQ(d->Digest(data.data() + cut, static_cast<std::uint32_t>(data.size() - cut),
                                out, &len, 1),
                      0);
            // The combined digest is the 16 bytes of MD5 followed by the 20 of SHA-1, which is why
            // out holds 36.
            const std::string expected = d == sha1.get()  ? ToHex(refSha1, 20)
                                         : d == md5.get() ? ToHex(refMd5, 16)
                                                          : ToHex(refMd5, 16) + ToHex(refSha1, 20);
            EXPECT_EQ(ToHex(out, len), expected) << data.size() << "/" << cut;
        }
    }
}

class OpenSslRsa : public testing::Test {
protected:
    // One key serves the whole suite, as generating it is slow. OpenSSL draws it from its own
    // random source, so unlike the inputs it differs from run to run. If a step fails, key stays
    // null.
    static void SetUpTestSuite() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), EVP_PKEY_CTX_free);
        ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
        // 1024 bits give a 128-byte modulus, the block length used as a literal in Left and both
        // tests.
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 1024), 1);
        ASSERT_EQ(EVP_PKEY_keygen(ctx.get(), &key), 1);
    }
    static void TearDownTestSuite() { EVP_PKEY_free(key); }

    using Op = int (*)(EVP_PKEY_CTX*);
    using Run = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

    // One RSA operation with the given padding; empty on failure.
    static Bytes Rsa(Op init, Run run, int padding, const Bytes& in, const EVP_MD* md = nullptr) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
        // The order matters: init selects the operation, and the padding and digest settings apply
        // to the operation selected.
        if (init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
            return {};
        // With a digest named, PKCS#1 signing wraps the input in a structure identifying the hash,
        // so the input length must be that hash's.
        if (md != nullptr && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1) return {};
        Bytes out(256);
        size_t len = out.size();
        if (run(ctx.get(), out.data(), &len, in.data(), in.size()) != 1) return {};
        out.resize(len);
        return out;
    }
    // Raw results are as long as the modulus.
    static Bytes Left(Bytes b) {
        // Restores leading zeros: 127 bytes get one. b must not be longer than 128 bytes, or the
        // unsigned subtraction wraps to a huge count.
        b.insert(b.begin(), 128 - b.size(), 0);
        return b;
    }

    static EVP_PKEY* key;
};
EVP_PKEY* OpenSslRsa::key = nullptr;

TEST_F(OpenSslRsa, EncryptionBlocks) {
    CAlgEncodeMethodEncrypt enc(128);
    for (int round = 0; round < 20; ++round) {
        // PKCS#1 encryption padding takes at least 11 bytes: 00 02, eight random bytes and a 00.
        // That leaves 128 - 11 = 117 for the message.
        const Bytes m = RandomBytes(RandomLength(1, 117));
        // Our block, raw public operation, OpenSSL's PKCS#1 decryption.
        Bytes block(128);
        std::uint32_t len = 128;
        ASSERT_EQ(enc.Encode(m.data(), static_cast<std::uint32_t>(m.size()), block.data(), &len),
                  0);
        // The raw operation needs a full-length block with a value below the modulus, which the
        // leading 00 of a PKCS#1 block ensures.
        const Bytes ct = Rsa(EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_NO_PADDING, block);
        ASSERT_FALSE(ct.empty());
        EXPECT_EQ(Rsa(EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_PKCS1_PADDING, ct), m);
        // OpenSSL's PKCS#1 encryption, raw private operation, our decoding.
        const Bytes ct2 = Rsa(EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_PKCS1_PADDING, m);
        // Encryption padding is random, so blocks from the two sides cannot be compared byte by
        // byte; the decoded message is compared instead.
        const Bytes raw = Left(Rsa(EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, RSA_NO_PADDING, ct2));
        Bytes out(128);
        len = 128;
        ASSERT_EQ(enc.Decode(raw.data(), 128, out.data(), &len), 0);
        out.resize(len);
        EXPECT_EQ(out, m);
    }
}

TEST_F(OpenSslRsa, SignatureBlocks) {
    struct {
        std::int32_t hashType;
        const EVP_MD* md;
        std::size_t digestLen;
    } const hashes[] = {{algtype::kHashSha1, EVP_sha1(), 20}, {algtype::kHashMd5, EVP_md5(), 16}};
    for (const auto& h : hashes) {
        CAlgEncodeMethodSign sign(h.hashType, 128);
        for (int round = 0; round < 10; ++round) {
            // Random bytes can serve as a digest because signing and verifying see just the digest
            // and its length, not the data behind it.
            const Bytes digest = RandomBytes(h.digestLen);
            // Our block, raw private operation, OpenSSL's PKCS#1 verification.
            Bytes block(128);
            std::uint32_t len = 128;
            ASSERT_EQ(sign.Encode(digest.data(), static_cast<std::uint32_t>(h.digestLen),
                                  block.data(), &len),
                      0);
            const Bytes sig = Rsa(EVP_PKEY_sign_init, EVP_PKEY_sign, RSA_NO_PADDING, block);
            ASSERT_FALSE(sig.empty());
            std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> vctx(
                EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
            ASSERT_EQ(EVP_PKEY_verify_init(vctx.get()), 1);
            ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(vctx.get(), RSA_PKCS1_PADDING), 1);
            ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(vctx.get(), h.md), 1);
            // Verification yields a verdict and no output bytes, so it cannot go through Rsa. A
            // plain mismatch returns 0 and other errors negative values, so the result is compared
            // with 1 and not tested for being non-zero.
            EXPECT_EQ(
                EVP_PKEY_verify(vctx.get(), sig.data(), sig.size(), digest.data(), digest.size()),
                1);
            // OpenSSL's signature, raw public operation, our decoding.
            const Bytes sig2 =
                Rsa(EVP_PKEY_sign_init, EVP_PKEY_sign, RSA_PKCS1_PADDING, digest, h.md);
            ASSERT_FALSE(sig2.empty());
            const Bytes raw = Left(
                Rsa(EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, RSA_NO_PADDING, sig2));
            // Signature padding is fixed, FF bytes and no random ones, so here the blocks of both
            // sides must be equal byte for byte.
            EXPECT_EQ(raw, block);
            Bytes out(128);
            len = 128;
            // Decoding takes off the padding and the hash structure, leaving the bare 20 or 16
            // bytes that went into Encode.
            ASSERT_EQ(sign.Decode(raw.data(), 128, out.data(), &len), 0);
            out.resize(len);
            EXPECT_EQ(out, digest);
        }
    }
}

}  // namespace
