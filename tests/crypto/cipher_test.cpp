/*
 * Runs single blocks through the ciphers that the algorithm factory makes, and through the DES
 * class directly, with no mode or padding in between. Results are compared with published vectors
 * as uppercase hex text. The flag kFull tells the two builds apart: without it the factory must
 * return null for the types other than DES, so the tests check for that or skip the type. The
 * remaining tests cover two properties of the DES key and the refusal of null pointers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/des.h"
#include "test_util.h"

namespace {

// The factory hands out a raw pointer that the caller must delete, so it is wrapped at once. The
// result is null when the build lacks the type; callers check before they use it.
std::unique_ptr<IAlgSymEncrypt> Cipher(std::int32_t type) {
    return std::unique_ptr<IAlgSymEncrypt>(
        CQMBAlgorithmFactory::GetInstance()->CreateSymEncrypt(type));
}

// The strings are hex, two digits a byte, and their lengths set the sizes: 16 digits make an
// 8-byte block, 32 a 16-byte AES block or two-key 3DES key. The expected cipher text must be in
// upper case because it is compared as a string.
struct BlockCase {
    std::int32_t type;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 46-3 / SP 800-17 (single DES), the classic two-key triple-DES vector, FIPS-197 B and C.1.
const BlockCase kKnownAnswers[] = {
    {algtype::kDes, "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {algtype::kDes, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {algtype::kDes, "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {algtype::kDes, "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {algtype::kDes, "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {algtype::kDes, "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {algtype::k3Des, "0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDEF", "1A4D672DCA6CB335"},
    {algtype::kAes, "2B7E151628AED2A6ABF7158809CF4F3C", "3243F6A8885A308D313198A2E0370734",
     "3925841D02DC09FBDC118597196A0B32"},
    {algtype::kAes, "000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
     "69C4E0D86A7B0430D8CDB78070B4C55A"},
};

TEST(Cipher, KnownAnswersBothWaysAndInPlace) {
    for (const BlockCase& c : kKnownAnswers) {
        SCOPED_TRACE(c.cipher);
        auto cipher = Cipher(c.type);
        // A missing cipher is asserted here, not just skipped, so a smaller build that starts to
        // offer 3DES or AES fails.
        if (!kFull && c.type != algtype::kDes) {
            EXPECT_EQ(cipher, nullptr);
            continue;
        }
        ASSERT_NE(cipher, nullptr);
        const Bytes key = Hex(c.key), plain = Hex(c.plain);
        Bytes out(plain.size());
        ASSERT_EQ(cipher->Encrypt(plain.data(), out.data(), key.data()), algresult::kOk);
        EXPECT_EQ(ToHex(out), c.cipher);
        Bytes back(plain.size());
        ASSERT_EQ(cipher->Decrypt(out.data(), back.data(), key.data()), algresult::kOk);
        EXPECT_EQ(back, plain);
        // Input and output share one buffer from here on. A cipher that wrote output before it had
        // read the whole block would pass the checks above and fail these.
        Bytes inPlace = plain;
        ASSERT_EQ(cipher->Encrypt(inPlace.data(), inPlace.data(), key.data()), algresult::kOk);
        EXPECT_EQ(ToHex(inPlace), c.cipher);
        ASSERT_EQ(cipher->Decrypt(inPlace.data(), inPlace.data(), key.data()), algresult::kOk);
        EXPECT_EQ(inPlace, plain);
    }
}

TEST(Cipher, DesIgnoresParityBits) {
    CAlgDes des;
    const Bytes plain = Hex("4E6F772069732074");
    for (int byte = 0; byte < 8; ++byte) {
        Bytes key = Hex("0123456789ABCDEF");
        // DES takes no key material from the lowest bit of a key byte. Flipping it turns 01 into
        // 00 or EF into EE, and the result must stay that of the first known answer.
        key[byte] ^= 1;
        Bytes out(8);
        ASSERT_EQ(des.Encrypt(plain.data(), out.data(), key.data()), algresult::kOk);
        EXPECT_EQ(ToHex(out), "3FA40E8A984D4815") << "byte " << byte;
    }
}

TEST(Cipher, TripleDesWithEqualHalvesIsSingleDes) {
    auto triple = Cipher(algtype::k3Des);
    if (!kFull) {
        EXPECT_EQ(triple, nullptr);
        return;
    }
    // Two-key 3DES encrypts with the first half, decrypts with the second and encrypts with the
    // first again. With equal halves the middle step undoes the first, leaving one DES encryption,
    // so the second known answer applies.
    const Bytes key = Hex("133457799BBCDFF1133457799BBCDFF1");
    const Bytes plain = Hex("0123456789ABCDEF");
    Bytes out(8);
    ASSERT_EQ(triple->Encrypt(plain.data(), out.data(), key.data()), algresult::kOk);
    EXPECT_EQ(ToHex(out), "85E813540F0AB405");
}

TEST(Cipher, NullPointersLeaveOutputUntouched) {
    for (std::int32_t type : {algtype::kDes, algtype::k3Des, algtype::kAes}) {
        auto cipher = Cipher(type);
        if (cipher == nullptr) continue;
        // Sixteen bytes cover the largest block and key of the three types, so one set of buffers
        // serves them all.
        const Bytes key(16, 0x11), in(16, 0x22);
        Bytes out(16, 0xAA);
        const Bytes untouched = out;
        EXPECT_EQ(cipher->Encrypt(nullptr, out.data(), key.data()), algresult::kBadArgument);
        EXPECT_EQ(cipher->Encrypt(in.data(), nullptr, key.data()), algresult::kBadArgument);
        EXPECT_EQ(cipher->Encrypt(in.data(), out.data(), nullptr), algresult::kBadArgument);
        EXPECT_EQ(cipher->Decrypt(nullptr, out.data(), key.data()), algresult::kBadArgument);
        EXPECT_EQ(cipher->Decrypt(in.data(), nullptr, key.data()), algresult::kBadArgument);
        EXPECT_EQ(cipher->Decrypt(in.data(), out.data(), nullptr), algresult::kBadArgument);
        // One comparison after the six calls is enough, since no call is expected to write and
        // nothing resets the buffer in between.
        EXPECT_EQ(out, untouched) << "type " << type;
    }
}

}  // namespace
