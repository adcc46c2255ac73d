/*
 * Checks RSA signature verification from the base64 key text down to the bare block operations.
 * The helpers turn the hex vectors into byte strings and key structures that share one 1024-bit
 * modulus. The tests then go through CAlgUtil, through a CAlgSoftRSACrypt object, or straight to
 * RsaPublicBlock and RsaPrivateBlock. Refusals are compared by exact code, so a bad argument, a
 * failed RSA step and a mismatch stay distinct. Each test builds its own keys and buffers, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/alg_codes.h"
#include "softrsa/alg_util.h"
#include "softrsa/bignum_support.h"
#include "softrsa/soft_rsa.h"
#include "softrsa/softrsa_codes.h"
#include "softrsa_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The size is enough for padded output: 140 bytes give 4 * (46 + 1) = 188 characters, exactly what
// is needed, while 132 bytes give 180 where 176 would do. len goes in as the capacity and comes
// back as the length written, to which the text is then cut.
std::string Base64(const Bytes& data) {
    std::string text(4 * (data.size() / 3 + 1), '\0');
    uint32_t len = static_cast<uint32_t>(text.size());
    EXPECT_EQ(CAlgUtil::Instance()->Base64Encode(data.data(), static_cast<uint32_t>(data.size()),
                                                 &text[0], &len),
              0);
    text.resize(len);
    return text;
}

// Passes the sizes on as they are, so that tests can hand in signatures and key texts of the wrong
// length and see the library's own code for them.
int32_t Verify(const std::string& keyText, const Bytes& data, const Bytes& signature) {
    return CAlgUtil::Instance()->VerifySignature(
        keyText.data(), static_cast<uint32_t>(keyText.size()), data.data(),
        static_cast<uint32_t>(data.size()), signature.data(),
        static_cast<uint32_t>(signature.size()));
}

Bytes DataOf(const RsaSignatureCase& k) {
    return HexBytes(k.data, k.dataLen);
}
Bytes SignatureOf(const RsaSignatureCase& k) {
    return HexBytes(k.signature, 128);
}

PublicKeyBlob KeyBlob() {
    PublicKeyBlob blob = {};
    blob.keyType = 10;
    blob.bits = 1024;
    const Bytes n = HexBytes(kRsaModulus, 128);
    std::copy(n.begin(), n.end(), blob.modulus);
    blob.exponent = 65537;
    return blob;
}

// crt holds five hex strings in the order of the fields array: both primes, both reduced
// exponents, then the coefficient. Each is 64 bytes, half the length of the modulus. The full
// private exponent has no place here, as the private operation works from these five.
SoftRSAPrivateKey PrivateKey(const char* const crt[5]) {
    SoftRSAPrivateKey key = {};
    const Bytes n = HexBytes(kRsaModulus, 128);
    std::copy(n.begin(), n.end(), key.modulus);
    uint8_t* fields[5] = {key.prime1, key.prime2, key.exponent1, key.exponent2, key.coefficient};
    for (int i = 0; i < 5; ++i) {
        const Bytes v = HexBytes(crt[i], 64);
        std::copy(v.begin(), v.end(), fields[i]);
    }
    key.modulusBytes = 128;
    return key;
}

TEST(SoftRsaVerify, SignaturesOfTheReferenceKeyVerify) {
    for (const RsaSignatureCase& k : kRsaSignatures) {
        EXPECT_EQ(Verify(kRsaKeyText, DataOf(k), SignatureOf(k)), 0) << k.dataLen;
    }
}

TEST(SoftRsaVerify, OneChangedByteIsAMismatch) {
    const RsaSignatureCase& k = kRsaSignatures[2];
    Bytes data = DataOf(k), signature = SignatureOf(k);
    data[10] ^= 0x01;
    EXPECT_EQ(Verify(kRsaKeyText, data, signature), algresult::kSignatureMismatch);
    // The same XOR again restores the byte, so the second check differs from a good case in the
    // signature alone.
    data[10] ^= 0x01;
    // The last byte is the least significant, so the number moves by only 128. The RSA step still
    // succeeds and the failure has to show as a mismatch, not as kRsaFailed.
    signature[127] ^= 0x80;
    EXPECT_EQ(Verify(kRsaKeyText, data, signature), algresult::kSignatureMismatch);
}

TEST(SoftRsaVerify, SignatureLengthAndRange) {
    const RsaSignatureCase& k = kRsaSignatures[1];
    const Bytes data = DataOf(k), signature = SignatureOf(k);
    // 127 bytes here and 129 below: the length must be exactly that of the modulus, even when the
    // extra byte is zero.
    EXPECT_EQ(Verify(kRsaKeyText, data, Bytes(signature.begin() + 1, signature.end())),
              algresult::kBadArgument);
    Bytes longer = signature;
    longer.push_back(0);
    EXPECT_EQ(Verify(kRsaKeyText, data, longer), algresult::kBadArgument);

    const Bytes modulus = HexBytes(kRsaModulus, 128);
    // These have the right length but the wrong range. A signature must be a number below the
    // modulus; the modulus itself is the smallest value that is refused, and 128 bytes of 0xFF the
    // largest that fits.
    EXPECT_EQ(Verify(kRsaKeyText, data, modulus), algresult::kRsaFailed);
    EXPECT_EQ(Verify(kRsaKeyText, data, Bytes(128, 0xFF)), algresult::kRsaFailed);
}

TEST(SoftRsaVerify, KeyTextByPositionWithFixedExponent) {
    const RsaSignatureCase& k = kRsaSignatures[3];
    const Bytes data = DataOf(k), signature = SignatureOf(k);
    Bytes der(140);
    {
        std::string text = kRsaKeyText;
        uint32_t len = static_cast<uint32_t>(der.size());
        ASSERT_EQ(CAlgUtil::Instance()->Base64Decode(
                      text.data(), static_cast<uint32_t>(text.size()), der.data(), &len),
                  0);
        // 140 bytes are 7 of header, 128 of modulus and 5 for the exponent with its tag and
        // length. The modulus thus starts at 140 - 133 = 7.
        ASSERT_EQ(len, 140u);
    }
    // Another exponent in the text is not looked at, nor is the header.
    Bytes other = der;
    // The exponent bytes 01 00 01 become 01 00 03, which is 65539. Verification still succeeds
    // because 65537 is used whatever the text says.
    other[139] = 0x03;
    other[0] = 0x00;
    EXPECT_EQ(Verify(Base64(other), data, signature), 0);
    // Leading bytes shift nothing: the modulus is found from the end.
    Bytes prefixed(9 + der.size(), 0x30);
    std::copy(der.begin(), der.end(), prefixed.begin() + 9);
    EXPECT_EQ(Verify(Base64(prefixed), data, signature), 0);

    // Too short to hold a modulus before its last 5 bytes.
    EXPECT_EQ(Verify(Base64(Bytes(der.end() - 132, der.end())), data, signature),
              algresult::kBadArgument);
    // 128 + 5 = 133 is the shortest key that works: the modulus then starts at offset 0, with no
    // header at all.
    EXPECT_EQ(Verify(Base64(Bytes(der.end() - 133, der.end())), data, signature), 0);
    // Here the base64 decoder's own codes come through, one for more decoded bytes than the key
    // buffer takes, one for a text that is no longer whole groups of four characters.
    EXPECT_EQ(Verify(Base64(Bytes(257, 1)), data, signature), softrsaresult::kBase64DecodeTooSmall);
    EXPECT_EQ(Verify(std::string(kRsaKeyText).substr(1), data, signature),
              softrsaresult::kBase64BadArgument);
}

TEST(SoftRsaObject, TypeLengthAndArguments) {
    CAlgSoftRSACrypt rsa(128);
    EXPECT_EQ(rsa.GetKeyLength(), 128);
    EXPECT_EQ(rsa.GetType(), 10);

    const PublicKeyBlob key = KeyBlob();
    const RsaSignatureCase& k = kRsaSignatures[0];
    const Bytes signature = SignatureOf(k);
    const uint8_t digest[20] = {};
    // Each call spoils one argument and keeps the rest usable, so the code can be put down to that
    // argument.
    EXPECT_EQ(rsa.Verify(1, digest, 0, signature.data(), 128, &key), algresult::kBadArgument);
    EXPECT_EQ(rsa.Verify(1, nullptr, 20, signature.data(), 128, &key), algresult::kBadArgument);
    EXPECT_EQ(rsa.Verify(1, digest, 20, signature.data(), 128, nullptr), algresult::kBadArgument);
    // Tollvane's sign encoder knows SHA-1 only.
    EXPECT_EQ(rsa.Verify(2, digest, 16, signature.data(), 128, &key), algresult::kBadArgument);
    uint8_t out[128];
    EXPECT_EQ(rsa.PublicDecrypt(nullptr, out, &key), algresult::kBadArgument);

    // Keys of another size would overrun the 128-byte fields.
    PublicKeyBlob wide = key;
    wide.bits = 2048;
    EXPECT_EQ(rsa.PublicDecrypt(signature.data(), out, &wide), algresult::kBadArgument);
    // The bit count is signed. A check against an upper limit alone would let a negative one
    // through.
    wide.bits = -8;
    EXPECT_EQ(rsa.PublicDecrypt(signature.data(), out, &wide), algresult::kBadArgument);
    CAlgSoftRSACrypt small(64);
    EXPECT_EQ(small.PublicDecrypt(signature.data(), out, &key), algresult::kBadArgument);
    // The signature length now agrees with the 64-byte object, but the key still has 1024 bits, so
    // the key size has to be checked as well.
    EXPECT_EQ(small.Verify(1, digest, 20, signature.data(), 64, &key), algresult::kBadArgument);
}

TEST(SoftRsaObject, KeyConversionsRoundTrip) {
    const PublicKeyBlob key = KeyBlob();
    SoftRSAPublicKey soft;
    CAlgSoftRSACrypt::BlobToSoftKey(&key, &soft);
    EXPECT_EQ(soft.modulusBytes, 128);
    EXPECT_EQ(soft.exponentBytes, 128);
    // The 32-bit exponent is widened to a big-endian number as long as the modulus: 65537 is
    // 0x00010001, so the last four bytes are 0, 1, 0, 1. As soft starts uninitialized, the
    // conversion itself has to clear the 124 bytes before them.
    EXPECT_EQ(Bytes(soft.exponent + 124, soft.exponent + 128), (Bytes{0, 1, 0, 1}));
    EXPECT_EQ(Bytes(soft.exponent, soft.exponent + 124), Bytes(124, 0));
    PublicKeyBlob back = {};
    CAlgSoftRSACrypt::SoftKeyToBlob(&soft, &back);
    EXPECT_EQ(back.keyType, 10);
    EXPECT_EQ(back.bits, 1024);
    EXPECT_EQ(back.exponent, 65537u);
    EXPECT_EQ(Bytes(back.modulus, back.modulus + 128), Bytes(key.modulus, key.modulus + 128));

    // Lengths beyond the 128-byte fields are held to them.
    PublicKeyBlob wide = key;
    // 4096 bits would mean 512 bytes, four times the field.
    wide.bits = 4096;
    CAlgSoftRSACrypt::BlobToSoftKey(&wide, &soft);
    EXPECT_EQ(soft.modulusBytes, 128);
    EXPECT_EQ(Bytes(soft.exponent + 124, soft.exponent + 128), (Bytes{0, 1, 0, 1}));
    soft.modulusBytes = soft.exponentBytes = 300;
    CAlgSoftRSACrypt::SoftKeyToBlob(&soft, &back);
    EXPECT_EQ(back.bits, 1024);
    EXPECT_EQ(back.exponent, 65537u);
}

TEST(SoftRsaBlocks, ZeroExponentGivesOne) {
    const PublicKeyBlob blob = KeyBlob();
    SoftRSAPublicKey key;
    CAlgSoftRSACrypt::BlobToSoftKey(&blob, &key);
    // exponentBytes stays 128, so the operation meets an exponent made of zero digits only and has
    // to end with x^0 = 1.
    for (uint8_t& b : key.exponent) b = 0;
    const Bytes input = HexBytes("123456789abcdef", 128);
    uint8_t out[128];
    uint32_t len = 0;
    ASSERT_EQ(RsaPublicBlock(out, &len, input.data(), 128, &key), 0);
    Bytes one(128, 0);
    one[127] = 1;
    // The length is that of the modulus, not of the value: 1 comes out as 127 zero bytes and a 1.
    EXPECT_EQ(len, 128u);
    EXPECT_EQ(Bytes(out, out + 128), one);
    // Inputs the numbers cannot hold, outputs the modulus field cannot give.
    EXPECT_EQ(RsaPublicBlock(out, &len, Bytes(133, 0).data(), 133, &key),
              softrsaresult::kPublicBlockRefused);
    key.modulusBytes = 129;
    EXPECT_EQ(RsaPublicBlock(out, &len, input.data(), 128, &key),
              softrsaresult::kPublicBlockRefused);
}

TEST(SoftRsaBlocks, PrivateBlockInvertsThePublicOne) {
    const PublicKeyBlob blob = KeyBlob();
    SoftRSAPublicKey pub;
    CAlgSoftRSACrypt::BlobToSoftKey(&blob, &pub);
    // Both sets of CRT values belong to the same modulus, so either must undo the public
    // operation. The signatures are below the modulus, so the round trip gives back the very same
    // bytes.
    for (const char* const* crt : {kRsaCrtLarger, kRsaCrtSmaller}) {
        const SoftRSAPrivateKey priv = PrivateKey(crt);
        for (const RsaSignatureCase& k : kRsaSignatures) {
            const Bytes signature = SignatureOf(k);
            uint8_t block[128], again[128];
            uint32_t len = 0;
            ASSERT_EQ(RsaPublicBlock(block, &len, signature.data(), 128, &pub), 0);
            ASSERT_EQ(RsaPrivateBlock(again, &len, block, 128, &priv), 0);
            EXPECT_EQ(len, 128u);
            EXPECT_EQ(Bytes(again, again + 128), signature);
        }
    }
}

// CRT computes m1 mod p and m2 mod q, then needs (m1 - m2) mod p. With p = 5, q = 11, m1 = 1 and
// m2 = 9 the difference is -8, and adding p once leaves -3, still negative. The input must
// therefore be one where a single correction is not enough.
TEST(SoftRsaBlocks, PrivateBlockWhenTheDifferenceExceedsP) {
    // Private operation = public operation with the private exponent.
    const SoftRSAPrivateKey priv = PrivateKey(kRsaCrtSmaller);
    // RsaPublicBlock raises to whatever exponent the key holds. With the full private exponent it
    // gives the expected result without using any CRT value.
    SoftRSAPublicKey byExponent = {};
    const Bytes n = HexBytes(kRsaModulus, 128), d = HexBytes(kRsaPrivateExponent, 128);
    std::copy(n.begin(), n.end(), byExponent.modulus);
    std::copy(d.begin(), d.end(), byExponent.exponent);
    byExponent.modulusBytes = byExponent.exponentBytes = 128;

    const Bytes input = HexBytes(kRsaCrtWideInput, 128);
    uint8_t viaCrt[128], viaPow[128];
    uint32_t len = 0;
    ASSERT_EQ(RsaPrivateBlock(viaCrt, &len, input.data(), 128, &priv), 0);
    ASSERT_EQ(RsaPublicBlock(viaPow, &len, input.data(), 128, &byExponent), 0);
    EXPECT_EQ(Bytes(viaCrt, viaCrt + 128), Bytes(viaPow, viaPow + 128));
}

TEST(SoftRsaBlocks, PrivateBlockRefusals) {
    SoftRSAPrivateKey priv = PrivateKey(kRsaCrtLarger);
    uint8_t out[128];
    uint32_t len = 0;
    const Bytes modulus = HexBytes(kRsaModulus, 128);
    EXPECT_EQ(RsaPrivateBlock(out, &len, modulus.data(), 128, &priv),
              softrsaresult::kPrivateBlockRefused);
    // 1 is in range for the modulus, so the refusals from here on are due to the key.
    const Bytes one = HexBytes("1", 128);
    SoftRSAPrivateKey noPrime = priv;
    for (uint8_t& b : noPrime.prime2) b = 0;
    EXPECT_EQ(RsaPrivateBlock(out, &len, one.data(), 128, &noPrime),
              softrsaresult::kPrivateBlockRefused);
    // q must not have more digits than p, which sets the digit count of both reductions.
    SoftRSAPrivateKey longerQ = priv;
    // Clearing the top 4 bytes leaves prime1 with 60 significant bytes against up to 64 in prime2.
    std::fill(longerQ.prime1, longerQ.prime1 + 4, 0);
    EXPECT_EQ(RsaPrivateBlock(out, &len, one.data(), 128, &longerQ),
              softrsaresult::kPrivateBlockRefused);
    SoftRSAPrivateKey zero = {};
    zero.modulusBytes = 128;
    EXPECT_EQ(RsaPrivateBlock(out, &len, one.data(), 128, &zero),
              softrsaresult::kPrivateBlockRefused);
}

}  // namespace
