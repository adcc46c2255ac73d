/*
 * Checks the one-call helpers for DES, ECB encryption and CBC-MAC, the object holder and the
 * memory wipe against known answers and values built from the single-block cipher. Length pointers
 * carry the buffer's capacity in and the produced length out, so a test sets the variable again
 * before a call that depends on it. kFull splits some tests at compile time: with it set, type
 * codes are checked and the mode helpers run. The tests share just a constant key, so no test
 * depends on another having run.
 */
#include <gtest/gtest.h>

#include "crypto/alg_codes.h"
#include "crypto/alg_helpers.h"
#include "crypto/des.h"
#include "crypto/wipe.h"
#include "test_util.h"

namespace {

const Bytes kKey = Hex("0123456789ABCDEF");

// Takes the block by value and encrypts that copy in place, so a caller's bytes stay as they were.
// Encrypt gets no length, so the block must hold at least 8 bytes.
Bytes DesOf(Bytes block) {
    CAlgDes des;
    des.Encrypt(block.data(), block.data(), kKey.data());
    return block;
}

TEST(Helpers, DesRoundTrip) {
    const Bytes plain = Hex("4E6F772069732074");
    std::uint8_t ct[8], back[8];
    ASSERT_EQ(DesEncrypt(plain.data(), ct, kKey.data()), algresult::kOk);
    // A fixed ciphertext catches a mistake that encryption and decryption share, which the round
    // trip alone would let through.
    EXPECT_EQ(ToHex(ct, 8), "3FA40E8A984D4815");
    ASSERT_EQ(DesDecrypt(ct, back, kKey.data()), algresult::kOk);
    EXPECT_EQ(ToHex(back, 8), ToHex(plain));
    EXPECT_EQ(DesEncrypt(nullptr, ct, kKey.data()), algresult::kBadArgument);
    EXPECT_EQ(DesDecrypt(ct, back, nullptr), algresult::kBadArgument);
}

TEST(Helpers, EcbEncryptPadsWithMarker) {
    const Bytes m = Hex("414243");
    std::uint8_t out[8];
    std::uint32_t len = 8;
    ASSERT_EQ(
        EcbEncrypt(algtype::kDes, algtype::kPaddingDidAv, m.data(), 3, out, &len, kKey.data()),
        algresult::kOk);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(ToHex(out, 8), ToHex(DesOf(Hex("4142438000000000"))));
    // Seven bytes hold the 3 message bytes but not the 8 of the padded block, so the call is
    // refused for size and not as a bad argument.
    len = 7;
    EXPECT_EQ(
        EcbEncrypt(algtype::kDes, algtype::kPaddingDidAv, m.data(), 3, out, &len, kKey.data()),
        algresult::kBufferTooSmall);
}

TEST(Helpers, CbcMacOfOneBlock) {
    const Bytes m = Hex("0011223344556677");
    const Bytes zero(8, 0);
    std::uint8_t mac[8];
    std::uint32_t len = 8;
    ASSERT_EQ(CbcMac(algtype::kDes, algtype::kPaddingDidAv, m.data(), 8, mac, &len, kKey.data(),
                     zero.data()),
              algresult::kOk);
    EXPECT_EQ(len, 8u);
    // Second block of the CBC encryption of the message and 80 00 .. 00.
    Bytes second = DesOf(m);
    // The zero initial vector leaves the first block unchanged, so DesOf(m) is the chaining value.
    // The message fills its block, so padding adds a whole one, of which just the first byte is
    // non-zero.
    second[0] ^= 0x80;
    EXPECT_EQ(ToHex(mac, 8), ToHex(DesOf(second)));
    std::uint8_t again[8];
    len = 8;
    // An equal second result shows that the helper carries no chaining value from one call to the
    // next.
    ASSERT_EQ(CbcMac(algtype::kDes, algtype::kPaddingDidAv, m.data(), 8, again, &len, kKey.data(),
                     zero.data()),
              algresult::kOk);
    EXPECT_EQ(ToHex(again, 8), ToHex(mac, 8));
    len = 4;
    EXPECT_EQ(CbcMac(algtype::kDes, algtype::kPaddingDidAv, m.data(), 8, mac, &len, kKey.data(),
                     zero.data()),
              algresult::kBufferTooSmall);
    len = 8;
    EXPECT_EQ(
        CbcMac(algtype::kDes, algtype::kPaddingDidAv, m.data(), 8, mac, &len, kKey.data(), nullptr),
        algresult::kBadArgument);
}

TEST(Helpers, TypesAreConsultedOnlyByTheFullSet) {
    const Bytes m = Hex("414243");
    std::uint8_t out[32];
    std::uint32_t len = sizeof out;
    // Tollvane ignores the two types and always takes DES with padding type 2.
    const std::int32_t rc = EcbEncrypt(9, 9, m.data(), 3, out, &len, kKey.data());
    if constexpr (kFull) {
        EXPECT_EQ(rc, algresult::kBadArgument);
    } else {
        ASSERT_EQ(rc, algresult::kOk);
        EXPECT_EQ(ToHex(out, len), ToHex(DesOf(Hex("4142438000000000"))));
    }
}

TEST(Helpers, FullSetOnly) {
    // Outside a template the discarded branch is still compiled, so the functions named below need
    // declarations in either build, though no definitions.
    if constexpr (!kFull) {
        GTEST_SKIP() << "Tollvane has no SymEncryptBlock, ModeEncrypt or CreateModeObjects";
    } else {
        // The two halves differ. Equal halves would reduce encrypt-decrypt-encrypt to single DES,
        // and the known answer could not tell the two apart.
        const Bytes key16 = Hex("0123456789ABCDEFFEDCBA9876543210");
        const Bytes plain = Hex("0123456789ABCDEF");
        std::uint8_t out[16], back[16];
        ASSERT_EQ(SymEncryptBlock(algtype::k3Des, plain.data(), out, key16.data()), algresult::kOk);
        EXPECT_EQ(ToHex(out, 8), "1A4D672DCA6CB335");
        ASSERT_EQ(SymDecryptBlock(algtype::k3Des, out, back, key16.data()), algresult::kOk);
        EXPECT_EQ(ToHex(back, 8), ToHex(plain));
        EXPECT_EQ(SymEncryptBlock(7, plain.data(), out, key16.data()), algresult::kBadArgument);

        // Mode type 7 behaves as ECB and reads no initial vector.
        const Bytes m = Hex("4142434445464748494A");
        std::uint8_t ecb[16], other[16];
        // Ten bytes, the marker and five zeros make 16, so both buffers are filled exactly.
        std::uint32_t len = 16, len2 = 16;
        ASSERT_EQ(ModeEncrypt(algtype::kModeEcb, algtype::kDes, algtype::kPaddingDidAv, m.data(),
                              10, ecb, &len, kKey.data(), nullptr),
                  algresult::kOk);
        ASSERT_EQ(ModeEncrypt(7, algtype::kDes, algtype::kPaddingDidAv, m.data(), 10, other, &len2,
                              kKey.data(), nullptr),
                  algresult::kOk);
        EXPECT_EQ(ToHex(ecb, len), ToHex(other, len2));
        // CBC without an initial vector, unknown cipher or padding: refused.
        len = 16;
        EXPECT_EQ(ModeEncrypt(algtype::kModeCbc, algtype::kDes, algtype::kPaddingDidAv, m.data(),
                              10, ecb, &len, kKey.data(), nullptr),
                  algresult::kBadArgument);
        EXPECT_EQ(ModeEncrypt(algtype::kModeEcb, 0, algtype::kPaddingDidAv, m.data(), 10, ecb, &len,
                              kKey.data(), nullptr),
                  algresult::kBadArgument);
        EXPECT_EQ(ModeEncrypt(algtype::kModeEcb, algtype::kDes, 5, m.data(), 10, ecb, &len,
                              kKey.data(), nullptr),
                  algresult::kBadArgument);

        // mode is declared last and so destroyed first, while the cipher and padding it was made
        // from still exist.
        CAlgHolder<IAlgSymEncrypt> cipher;
        CAlgHolder<IAlgDataPadding> padding;
        CAlgHolder<CAlgEncryptMode> mode;
        const Bytes iv(16, 0);
        ASSERT_EQ(CreateModeObjects(algtype::kModeCbc, algtype::kAes, algtype::kPaddingPkcs7,
                                    cipher, padding, mode, iv.data()),
                  algresult::kOk);
        std::int32_t v = 0;
        ASSERT_NE(mode.Get(), nullptr);
        EXPECT_EQ(mode.Get()->GetModeType(&v), algresult::kOk);
        EXPECT_EQ(v, algtype::kModeCbc);
        EXPECT_EQ(padding.Get()->GetBlockSize(&v), algresult::kOk);
        EXPECT_EQ(v, 16);  // made for the cipher's block size
        // The holders still carry the CBC objects here. A refused padding type must leave cipher
        // and mode empty, not stale.
        EXPECT_EQ(
            CreateModeObjects(algtype::kModeEcb, algtype::kDes, 9, cipher, padding, mode, nullptr),
            algresult::kBadArgument);
        EXPECT_EQ(cipher.Get(), nullptr);
        EXPECT_EQ(mode.Get(), nullptr);
    }
}

TEST(Helpers, HolderDeletesOnlyWhatItOwns) {
    struct Counted {
        int* deaths;
        ~Counted() { ++*deaths; }
    };
    int deaths = 0;
    {
        CAlgHolder<Counted> holder;
        Counted* a = new Counted{&deaths};
        holder.Reset(a);
        holder.Reset(a);  // the same object again is kept
        EXPECT_EQ(deaths, 0);
        holder.Reset(new Counted{&deaths});
        EXPECT_EQ(deaths, 1);
        Counted borrowed{&deaths};
        holder.Reset(&borrowed, false);
        EXPECT_EQ(deaths, 2);
        holder.Reset(nullptr);
        EXPECT_EQ(deaths, 2);  // borrowed objects stay with their owner
    }
    // The third death is borrowed itself, leaving scope. It is destroyed before holder, which was
    // declared earlier and is already empty.
    EXPECT_EQ(deaths, 3);
}

TEST(Helpers, SecureWipeClearsExactlyTheRange) {
    Bytes buffer = Hex("0102030405");
    // The outer bytes 01 and 05 would show a wipe that starts too early or runs too long.
    SecureWipe(buffer.data() + 1, 3);
    EXPECT_EQ(ToHex(buffer), "0100000005");
    // An empty buffer may have no storage at all.
    Bytes empty;
    SecureWipe(empty.data(), empty.size());
    SecureWipe(nullptr, 0);
}

}  // namespace
