/*
 * Drives the ECB and CBC mode objects over DES and AES and compares them with chains built from
 * the single-block cipher or with a published vector. A mode object borrows a padding and a
 * cipher, and its last argument says whether the call is final: 1 pads or unpads, other values
 * need whole blocks. A CBC object carries its chaining value from call to call, for encryption,
 * decryption and MAC alike, and a successful final call returns it to the initial vector. Several
 * tests reuse one object and rely on that return, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/des.h"
#include "crypto/modes.h"
#include "crypto/padding.h"
#include "test_util.h"

namespace {

const Bytes kKey = Hex("0123456789ABCDEF");
const Bytes kIv = Hex("1234567890ABCDEF");

// Gives 3, 10, 17 and so on, wrapping at 256: index 37 makes 262, stored as 6. Neighbouring blocks
// differ, so a swapped or repeated block shows up in the result.
Bytes Message(std::size_t n) {
    Bytes m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return m;
}

// DES-CBC built block by block from the single-block cipher.
Bytes ReferenceCbc(Bytes data, Bytes chain) {
    // data must be a multiple of 8 bytes long, or the inner loop reads past its end. chain holds
    // the previous ciphertext block, or the initial vector at first; both parameters are copies.
    CAlgDes des;
    for (std::size_t i = 0; i < data.size(); i += 8) {
        for (int j = 0; j < 8; ++j) chain[j] ^= data[i + j];
        des.Encrypt(chain.data(), chain.data(), kKey.data());
        std::copy(chain.begin(), chain.end(), data.begin() + i);
    }
    return data;
}

Bytes DidAvPadded(Bytes m) {
    m.push_back(0x80);
    while (m.size() % 8 != 0) m.push_back(0);
    return m;
}

// GoogleTest builds a new fixture for each test, so cbc starts from kIv every time. pad and des
// must stay declared before ecb and cbc, because members are initialised in that order and the
// modes are handed their addresses.
class DesModes : public testing::Test {
protected:
    CAlgDes des;
    CAlgDidAvPadding pad;
    CAlgECBEncrypt ecb{&pad, &des};
    CAlgCBCEncrypt cbc{&pad, &des, kIv.data()};

    std::int32_t Run(CAlgEncryptMode& mode, bool encrypt, const Bytes& in, std::uint32_t n,
                     std::uint32_t capacity, std::int32_t flag, Bytes* out) {
        // The real buffer is 64 bytes whatever capacity the mode is told, so capacity must not
        // exceed 64. The 0xEE fill makes stray writes visible; on failure the whole filled buffer
        // is left for the caller to inspect.
        out->assign(64, 0xEE);
        std::uint32_t len = capacity;
        const std::int32_t rc =
            encrypt ? mode.Encrypt(in.data(), n, out->data(), &len, kKey.data(), flag)
                    : mode.Decrypt(in.data(), n, out->data(), &len, kKey.data(), flag);
        if (rc == algresult::kOk) out->resize(len);
        return rc;
    }
};

// Each row gives one call and its expected code. Padding 8 bytes adds a whole block, so capacity
// 15 is one short of the 16 needed. The modes disagree when capacity is non-zero but below n: ECB
// reports a bad argument (7 for 8 bytes), CBC a small buffer (8 for 16 bytes). Capacity 0 is a bad
// argument in the rows that try it.
TEST_F(DesModes, ResultCodeTable) {
    struct {
        bool cbc, encrypt;
        std::uint32_t n, capacity;
        std::int32_t flag, rc;
        // Compared just in rows that expect kOk; the zeros in the other rows are fillers.
        std::uint32_t produced;
    } const cases[] = {
        {false, true, 8, 16, 1, algresult::kOk, 16},
        {false, true, 8, 15, 1, algresult::kBufferTooSmall, 0},
        {false, true, 8, 7, 1, algresult::kBadArgument, 0},  // ECB: capacity below n
        {false, true, 12, 16, 0, algresult::kNotBlockMultiple, 0},
        {false, true, 16, 16, 0, algresult::kOk, 16},
        {false, true, 16, 16, 2, algresult::kOk, 16},  // only 1 means pad
        {true, true, 8, 16, 1, algresult::kOk, 16},
        {true, true, 8, 15, 1, algresult::kBufferTooSmall, 0},
        {true, true, 16, 8, 0, algresult::kBufferTooSmall, 0},  // CBC: capacity below n
        {true, true, 12, 16, 0, algresult::kNotBlockMultiple, 0},
        {true, true, 8, 0, 1, algresult::kBadArgument, 0},
        {false, false, 12, 16, 0, algresult::kNotBlockMultiple, 0},
        {true, false, 12, 16, 0, algresult::kNotBlockMultiple, 0},
        {false, false, 16, 15, 0, algresult::kBufferTooSmall, 0},
        {true, false, 16, 15, 0, algresult::kBufferTooSmall, 0},
        {false, false, 16, 0, 0, algresult::kBadArgument, 0},
        {true, false, 16, 0, 0, algresult::kBadArgument, 0},
        {false, false, 16, 16, 0, algresult::kOk, 16},
    };
    const Bytes in = Message(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.cbc ? "CBC " : "ECB ") << (c.encrypt ? "enc" : "dec") << " n=" << c.n
                     << " cap=" << c.capacity << " flag=" << c.flag);
        // A new CBC object for each row keeps a chaining value moved by one row out of the next.
        CAlgCBCEncrypt fresh(&pad, &des, kIv.data());
        Bytes out;
        EXPECT_EQ(Run(c.cbc ? static_cast<CAlgEncryptMode&>(fresh) : ecb, c.encrypt, in, c.n,
                      c.capacity, c.flag, &out),
                  c.rc);
        if (c.rc == algresult::kOk) {
            EXPECT_EQ(out.size(), c.produced);
        } else if (!c.encrypt) {
            EXPECT_EQ(out, Bytes(64, 0xEE));  // a refused decryption writes nothing
        }
    }
}

TEST_F(DesModes, NullArgumentsAndMissingObjects) {
    const Bytes in = Message(8);
    std::uint8_t out[16];
    std::uint32_t len = 16;
    for (CAlgEncryptMode* mode :
         {static_cast<CAlgEncryptMode*>(&ecb), static_cast<CAlgEncryptMode*>(&cbc)}) {
        EXPECT_EQ(mode->Encrypt(nullptr, 8, out, &len, kKey.data(), 1), algresult::kBadArgument);
        EXPECT_EQ(mode->Encrypt(in.data(), 0, out, &len, kKey.data(), 1), algresult::kBadArgument);
        EXPECT_EQ(mode->Encrypt(in.data(), 8, nullptr, &len, kKey.data(), 1),
                  algresult::kBadArgument);
        EXPECT_EQ(mode->Encrypt(in.data(), 8, out, nullptr, kKey.data(), 1),
                  algresult::kBadArgument);
        EXPECT_EQ(mode->Encrypt(in.data(), 8, out, &len, nullptr, 1), algresult::kBadArgument);
        EXPECT_EQ(mode->Decrypt(in.data(), 8, out, &len, nullptr, 1), algresult::kBadArgument);
        EXPECT_EQ(mode->Decrypt(nullptr, 8, out, &len, kKey.data(), 1), algresult::kBadArgument);
        // The refused calls left the capacity alone, which is also why the loop need not set it
        // again.
        EXPECT_EQ(len, 16u);
    }
    // The arguments are valid here. ECB has no chaining value to make a MAC from, so the operation
    // itself is refused.
    EXPECT_EQ(ecb.Mac(in.data(), 8, out, &len, kKey.data(), 1), algresult::kBadArgument);
    // No padding object: the flag 1 is refused, whole blocks without padding still work.
    CAlgECBEncrypt bare(nullptr, &des);
    EXPECT_EQ(bare.Encrypt(in.data(), 8, out, &len, kKey.data(), 1), algresult::kBadArgument);
    EXPECT_EQ(bare.Encrypt(in.data(), 8, out, &len, kKey.data(), 0), algresult::kOk);
    // No cipher: every operation is refused.
    CAlgCBCEncrypt noCipher(&pad, nullptr, kIv.data());
    len = 16;
    EXPECT_EQ(noCipher.Encrypt(in.data(), 8, out, &len, kKey.data(), 0), algresult::kBadArgument);
    EXPECT_EQ(noCipher.Mac(in.data(), 8, out, &len, kKey.data(), 1), algresult::kBadArgument);
    std::int32_t v;
    EXPECT_EQ(noCipher.GetKeySize(&v), algresult::kBadArgument);
}

TEST_F(DesModes, EcbEncryptsEveryBlockOnItsOwn) {
    const Bytes m = Message(16);
    Bytes out;
    ASSERT_EQ(Run(ecb, true, m, 16, 16, 0, &out), algresult::kOk);
    for (int block = 0; block < 2; ++block) {
        std::uint8_t expected[8];
        des.Encrypt(m.data() + 8 * block, expected, kKey.data());
        EXPECT_EQ(ToHex(out.data() + 8 * block, 8), ToHex(expected, 8));
    }
}

TEST_F(DesModes, CbcMatchesChainedBlocksAndRoundTrips) {
    // Padded sizes are 8, 8, 16, 16, 24 and 48. One object serves all lengths in both directions,
    // and the reference starts from kIv each time, so a final call that failed to restore the
    // initial vector would break the next comparison.
    for (std::uint32_t n : {1u, 7u, 8u, 9u, 23u, 40u}) {
        SCOPED_TRACE(n);
        const Bytes m = Message(n);
        Bytes out;
        ASSERT_EQ(Run(cbc, true, m, n, 64, 1, &out), algresult::kOk);
        EXPECT_EQ(out, ReferenceCbc(DidAvPadded(m), kIv));
        Bytes back;
        ASSERT_EQ(Run(cbc, false, out, static_cast<std::uint32_t>(out.size()), 64, 1, &back),
                  algresult::kOk);
        EXPECT_EQ(back, m);
    }
}

TEST_F(DesModes, CbcInPiecesEqualsOneCall) {
    const Bytes m = Message(29);
    Bytes whole;
    ASSERT_EQ(Run(cbc, true, m, 29, 64, 1, &whole), algresult::kOk);
    Bytes first, rest;
    // 29 bytes pad to 32. The first piece must be whole blocks because flag 0 adds no padding; its
    // 16 bytes and the 13-byte tail, padded to 16, make up the same 32.
    ASSERT_EQ(Run(cbc, true, m, 16, 16, 0, &first), algresult::kOk);
    const Bytes tail(m.begin() + 16, m.end());
    ASSERT_EQ(Run(cbc, true, tail, 13, 64, 1, &rest), algresult::kOk);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, whole);
    // The final call returned to the initial vector.
    Bytes again;
    ASSERT_EQ(Run(cbc, true, m, 29, 64, 1, &again), algresult::kOk);
    EXPECT_EQ(again, whole);
    // Decryption in pieces too.
    Bytes p1, p2;
    // The first piece returns 8 plain bytes with no padding check. The second needs the last
    // ciphertext block of the first as its chaining value, and drops 3 padding bytes: 8 + 21 = 29.
    ASSERT_EQ(Run(cbc, false, whole, 8, 64, 0, &p1), algresult::kOk);
    const Bytes ctTail(whole.begin() + 8, whole.end());
    ASSERT_EQ(Run(cbc, false, ctTail, 24, 64, 1, &p2), algresult::kOk);
    p1.insert(p1.end(), p2.begin(), p2.end());
    EXPECT_EQ(p1, m);
}

TEST_F(DesModes, MacIsTheLastCbcBlock) {
    const Bytes m = Message(21);
    Bytes ct;
    ASSERT_EQ(Run(cbc, true, m, 21, 64, 1, &ct), algresult::kOk);
    std::uint8_t mac[16];
    std::uint32_t len = 16;
    // 21 bytes pad to 24, so the MAC equals ciphertext bytes 16 to 23. This holds because the
    // final encryption above put the object back to the initial vector.
    ASSERT_EQ(cbc.Mac(m.data(), 21, mac, &len, kKey.data(), 1), algresult::kOk);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(ToHex(mac, 8), ToHex(ct.data() + ct.size() - 8, 8));
    // A MAC over pieces: whole blocks with final 0, then the last piece.
    len = 16;
    ASSERT_EQ(cbc.Mac(m.data(), 16, mac, &len, kKey.data(), 0), algresult::kOk);
    len = 16;
    ASSERT_EQ(cbc.Mac(m.data() + 16, 5, mac, &len, kKey.data(), 1), algresult::kOk);
    EXPECT_EQ(ToHex(mac, 8), ToHex(ct.data() + ct.size() - 8, 8));
}

TEST_F(DesModes, FailedCallsKeepTheChainingValue) {
    const Bytes m = Message(8);
    std::uint8_t fresh[8];
    std::uint32_t len = 8;
    ASSERT_EQ(cbc.Mac(m.data(), 8, fresh, &len, kKey.data(), 1), algresult::kOk);
    // Too small for the MAC, but the blocks were chained already.
    std::uint8_t mac[8];
    len = 7;
    // The refused call has moved the chaining value and, having failed, does not restore the
    // initial vector. Repeating it on the same object with enough room therefore succeeds with a
    // different MAC, and that success is what resets the object for the third call.
    EXPECT_EQ(cbc.Mac(m.data(), 8, mac, &len, kKey.data(), 1), algresult::kBufferTooSmall);
    len = 8;
    ASSERT_EQ(cbc.Mac(m.data(), 8, mac, &len, kKey.data(), 1), algresult::kOk);
    EXPECT_NE(ToHex(mac, 8), ToHex(fresh, 8));
    // After a successful final call the next MAC starts from the initial vector again.
    len = 8;
    ASSERT_EQ(cbc.Mac(m.data(), 8, mac, &len, kKey.data(), 1), algresult::kOk);
    EXPECT_EQ(ToHex(mac, 8), ToHex(fresh, 8));
}

TEST_F(DesModes, InPlaceDecryptionMatches) {
    const Bytes m = Message(19);
    for (CAlgEncryptMode* mode :
         {static_cast<CAlgEncryptMode*>(&ecb), static_cast<CAlgEncryptMode*>(&cbc)}) {
        Bytes ct;
        ASSERT_EQ(Run(*mode, true, m, 19, 64, 1, &ct), algresult::kOk);
        Bytes buf = ct;
        std::uint32_t len = static_cast<std::uint32_t>(buf.size());
        // With one buffer for both sides, CBC decryption has to keep each ciphertext block before
        // writing over it, since the next block is XORed with it.
        ASSERT_EQ(mode->Decrypt(buf.data(), len, buf.data(), &len, kKey.data(), 1), algresult::kOk);
        buf.resize(len);
        EXPECT_EQ(buf, m);
        buf = m;
        // Makes room for the padding: 19 message bytes and 5 more. The call is still told 19, so
        // the added zeros are not part of the message.
        buf.resize(24);
        len = 24;
        ASSERT_EQ(mode->Encrypt(buf.data(), 19, buf.data(), &len, kKey.data(), 1), algresult::kOk);
        EXPECT_EQ(buf, ct);
    }
}

TEST(Modes, AesWithBothPaddings) {
    if constexpr (!kFull) {
        EXPECT_EQ(CQMBAlgorithmFactory::GetInstance()->CreateSymEncrypt(algtype::kAes), nullptr);
        return;
    }
    CQMBAlgorithmFactory* f = CQMBAlgorithmFactory::GetInstance();
    // The test owns what the factory returns. Cipher and paddings are declared before the modes
    // that borrow them, so they are destroyed after them.
    std::unique_ptr<IAlgSymEncrypt> aes(f->CreateSymEncrypt(algtype::kAes));
    std::unique_ptr<IAlgDataPadding> pkcs7(f->CreateDataPadding(algtype::kPaddingPkcs7, 16));
    std::unique_ptr<IAlgDataPadding> didav(f->CreateDataPadding(algtype::kPaddingDidAv, 16));
    // SP 800-38A F.2.1, first block.
    const Bytes key = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    const Bytes iv = Hex("000102030405060708090A0B0C0D0E0F");
    const Bytes plain = Hex("6BC1BEE22E409F96E93D7E117393172A");
    std::unique_ptr<CAlgEncryptMode> cbc(f->CreateCBCEncrypt(pkcs7.get(), aes.get(), iv.data()));
    Bytes out(32);
    std::uint32_t len = 32;
    // Flag 0 leaves out the padding block, so the output is the published block alone.
    ASSERT_EQ(cbc->Encrypt(plain.data(), 16, out.data(), &len, key.data(), 0), algresult::kOk);
    EXPECT_EQ(ToHex(out.data(), 16), "7649ABAC8119B246CEE98E9B12E9197D");
    std::unique_ptr<CAlgEncryptMode> ecb(f->CreateECBEncrypt(pkcs7.get(), aes.get()));
    len = 32;
    ASSERT_EQ(ecb->Encrypt(plain.data(), 16, out.data(), &len, key.data(), 1), algresult::kOk);
    EXPECT_EQ(len, 32u);
    // Padding type 2 pads to 8 bytes: it fits a 16-byte cipher only when that makes whole blocks.
    std::unique_ptr<CAlgEncryptMode> ecb8(f->CreateECBEncrypt(didav.get(), aes.get()));
    len = 32;
    // Three bytes pad to 8, half an AES block, and are refused. Eleven bytes, the marker and four
    // zeros make 16, which the next call accepts.
    EXPECT_EQ(ecb8->Encrypt(plain.data(), 3, out.data(), &len, key.data(), 1),
              algresult::kNotBlockMultiple);
    len = 32;
    EXPECT_EQ(ecb8->Encrypt(plain.data(), 11, out.data(), &len, key.data(), 1), algresult::kOk);
    EXPECT_EQ(len, 16u);
}

}  // namespace
