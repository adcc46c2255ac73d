/*
 * Checks the encoders that frame data for a public-key operation as PKCS#1 type 1 and type 2
 * blocks, and the one that reverses bytes. Encode builds a frame of the block length given to the
 * constructor, and Decode looks for the zero that ends the padding and returns what follows. The
 * length argument is the capacity on entry and the result size on success; the failures checked
 * here leave it unchanged. The expected signature blocks are built independently by the helpers
 * below. The smaller build knows only the SHA-1 signature form and the reversal.
 */
#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/encode.h"
#include "test_util.h"

namespace {

// The fixed DER prefix of a SHA-1 DigestInfo, 15 bytes long. Its last byte, 14 hex, is the length
// of the 20-byte digest that follows.
const char kSha1Info[] = "3021300906052B0E03021A05000414";
const Bytes kDigest20 = Hex("A9993E364706816ABA3E25717850C26C9CD0D89D");

// 00 01 FF.. 00 T for a k-byte block.
Bytes SignBlock(std::size_t k, const Bytes& t) {
    Bytes b = {0x00, 0x01};
    // The new size counts the two header bytes. For k = 128 and 35 bytes of data it is 92, so 90
    // bytes of FF are added; the zero and the data then bring the block to 128. The data may be at
    // most k - 3 bytes, or the header would be cut or the size would wrap.
    b.resize(k - t.size() - 1, 0xFF);
    b.push_back(0x00);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

// The first argument is taken by value, so the caller's bytes stay unchanged.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Encode, Sha1SignatureBlockLayout) {
    CAlgEncodeMethodSign sign(algtype::kHashSha1, 128);
    Bytes out(128);
    std::uint32_t len = 128;
    ASSERT_EQ(sign.Encode(kDigest20.data(), 20, out.data(), &len), algresult::kOk);
    EXPECT_EQ(len, 128u);
    const Bytes info = Cat(Hex(kSha1Info), kDigest20);
    ASSERT_EQ(info.size(), 35u);
    EXPECT_EQ(out, SignBlock(128, info));  // 00 01, 90 bytes FF, 00, 35 bytes
    // Exactly the size of a digest, so this also shows that a capacity with no spare room is
    // enough.
    Bytes digest(20);
    len = 20;
    ASSERT_EQ(sign.Decode(out.data(), 128, digest.data(), &len), algresult::kOk);
    EXPECT_EQ(len, 20u);
    EXPECT_EQ(digest, kDigest20);
}

TEST(Encode, SignDecodeTable) {
    const Bytes info = Cat(Hex(kSha1Info), kDigest20);
    Bytes nonFf = SignBlock(128, info);
    nonFf[5] = 0x17;  // padding bytes are not checked to be FF
    Bytes wrongLength = SignBlock(128, info);
    // The DigestInfo starts at index 93, so this is index 107, the last prefix byte. It now
    // announces 19 bytes although 20 follow.
    wrongLength[128 - 35 + 14] = 0x13;
    Bytes shortPad = SignBlock(128, info);
    // PKCS#1 asks for at least eight padding bytes, at indexes 2 to 9, so the earliest valid zero
    // is at index 10.
    shortPad[9] = 0x00;  // first zero at index 9: only 7 padding bytes
    // The frame itself is valid but holds only 7 bytes, fewer than the prefix alone. The decoder
    // has to check the length before it compares the prefix.
    const Bytes shortInfo = SignBlock(128, Hex("30213009060505"));
    Bytes badType = SignBlock(128, info);
    badType[1] = 0x02;
    // The header is right but no byte after it ends the padding, so the search must stop at the
    // end of the block.
    Bytes noZero(128, 0xFF);
    noZero[0] = 0;
    noZero[1] = 1;
    struct {
        const char* name;
        Bytes block;
        // The first is the block length passed to Decode, the second the stated output capacity.
        // Capacity 0 counts as a bad argument, whereas 19 is reported as a buffer that is too
        // small.
        std::uint32_t len, capacity;
        std::int32_t rc;
    } const cases[] = {
        {"padding not FF", nonFf, 128, 20, algresult::kOk},
        {"wrong digest length byte", wrongLength, 128, 20, algresult::kBadBlock},
        {"DigestInfo shorter than the prefix", shortInfo, 128, 20, algresult::kBadBlock},
        {"seven padding bytes", shortPad, 128, 20, algresult::kBadBlock},
        {"block type 2", badType, 128, 20, algresult::kBadBlock},
        {"no zero", noZero, 128, 20, algresult::kBadBlock},
        {"length k - 1", nonFf, 127, 20, algresult::kBadBlock},
        {"capacity 0", nonFf, 128, 0, algresult::kBadArgument},
        {"capacity 19", nonFf, 128, 19, algresult::kBufferTooSmall},
    };
    CAlgEncodeMethodSign sign(algtype::kHashSha1, 128);
    for (const auto& c : cases) {
        // The real buffer is larger than any capacity in the table, so the stated value alone
        // decides the outcome.
        Bytes out(64, 0xEE);
        std::uint32_t len = c.capacity;
        EXPECT_EQ(sign.Decode(c.block.data(), c.len, out.data(), &len), c.rc) << c.name;
        if (c.rc != algresult::kOk) {
            EXPECT_EQ(len, c.capacity) << c.name;
        }
    }
}

TEST(Encode, SignEncodeArguments) {
    Bytes out(256);
    std::uint32_t len = 128;
    CAlgEncodeMethodSign sha1(algtype::kHashSha1, 128);
    // A digest must have exactly the length of its hash, so 19 bytes are refused for SHA-1.
    EXPECT_EQ(sha1.Encode(kDigest20.data(), 19, out.data(), &len), algresult::kBadArgument);
    // Encode writes a whole block, so the capacity must reach the block length of 128 however
    // short the input is.
    len = 127;
    EXPECT_EQ(sha1.Encode(kDigest20.data(), 20, out.data(), &len), algresult::kBadArgument);
    len = 128;
    EXPECT_EQ(sha1.Encode(nullptr, 20, out.data(), &len), algresult::kBadArgument);
    EXPECT_EQ(len, 128u);
    // 35 + 11 bytes needed; a block length of 0 or less is too short as well.
    for (std::int32_t k : {45, 0, -1}) {
        CAlgEncodeMethodSign small(algtype::kHashSha1, k);
        len = 128;
        EXPECT_EQ(small.Encode(kDigest20.data(), 20, out.data(), &len), algresult::kBadBlock) << k;
        EXPECT_EQ(small.Decode(out.data(), 128, out.data(), &len), algresult::kBadBlock) << k;
        EXPECT_EQ(len, 128u) << k;
    }
    // Here the buffers and lengths all agree with the block length, so the refusal comes from the
    // block length itself.
    CAlgEncodeMethodSign huge(algtype::kHashSha1, 257);
    Bytes big(257);
    len = 257;
    EXPECT_EQ(huge.Encode(kDigest20.data(), 20, big.data(), &len), algresult::kBadArgument);
    EXPECT_EQ(huge.Decode(big.data(), 257, out.data(), &len), algresult::kBadArgument);
    // 9 names no hash type. The constructor accepts it, and the error appears only on use: a bad
    // argument from Encode, a bad block from Decode.
    CAlgEncodeMethodSign unknown(9, 128);
    len = 128;
    EXPECT_EQ(unknown.Encode(kDigest20.data(), 20, out.data(), &len), algresult::kBadArgument);
    EXPECT_EQ(unknown.Decode(out.data(), 128, out.data(), &len), algresult::kBadBlock);
}

TEST(Encode, BlockShorterThanItsFrameIsReadNoFurther) {
    // A one-byte block: the type byte and the padding lie outside it (ASan checks the bounds).
    const Bytes one = {0x00};
    Bytes out(8);
    std::uint32_t len = 8;
    // The block length matches the one byte passed, so a check that the two are equal does not
    // stop this call. Decode must test the size before it reads index 1.
    CAlgEncodeMethodSign sign(algtype::kHashSha1, 1);
    EXPECT_EQ(sign.Decode(one.data(), 1, out.data(), &len), algresult::kBadBlock);
    EXPECT_EQ(len, 8u);
    // Outside a template the branch not taken is still compiled, so the class must be declared in
    // both builds, though its functions need no definition in the smaller one.
    if constexpr (kFull) {
        CAlgEncodeMethodEncrypt enc(1);
        EXPECT_EQ(enc.Decode(one.data(), 1, out.data(), &len), algresult::kBadBlock);
        EXPECT_EQ(len, 8u);
    }
}

TEST(Encode, SignHashTypesOfTheFullSet) {
    // The hash type is fixed at construction and selects the prefix. The second object uses no
    // hash, so the data goes into the frame without a prefix.
    CAlgEncodeMethodSign md5(algtype::kHashMd5, 128);
    CAlgEncodeMethodSign raw(algtype::kHashNone, 128);
    const Bytes md5Digest = Hex("900150983CD24FB0D6963F7D28E17F72");
    Bytes out(128), back(128);
    std::uint32_t len = 128;
    if constexpr (!kFull) {
        // Tollvane knows SHA-1 only.
        EXPECT_EQ(md5.Encode(md5Digest.data(), 16, out.data(), &len), algresult::kBadArgument);
        EXPECT_EQ(raw.Encode(md5Digest.data(), 16, out.data(), &len), algresult::kBadArgument);
        return;
    }
    ASSERT_EQ(md5.Encode(md5Digest.data(), 16, out.data(), &len), algresult::kOk);
    // The MD5 prefix is 18 bytes and ends in 10 hex, the 16-byte digest length. With the digest
    // that is 34 bytes, which leaves 91 bytes of FF in a block of 128.
    EXPECT_EQ(out, SignBlock(128, Cat(Hex("3020300C06082A864886F70D020505000410"), md5Digest)));
    std::uint32_t backLen = 128;
    ASSERT_EQ(md5.Decode(out.data(), 128, back.data(), &backLen), algresult::kOk);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen), md5Digest);
    len = 128;
    EXPECT_EQ(md5.Encode(md5Digest.data(), 20, out.data(), &len), algresult::kBadArgument);
    // Raw data: up to k - 11 bytes.
    const Bytes data(117, 0x5A);
    len = 128;
    ASSERT_EQ(raw.Encode(data.data(), 117, out.data(), &len), algresult::kOk);
    EXPECT_EQ(out, SignBlock(128, data));
    backLen = 128;
    ASSERT_EQ(raw.Decode(out.data(), 128, back.data(), &backLen), algresult::kOk);
    EXPECT_EQ(backLen, 117u);
    const Bytes tooLong(300, 0x5A);
    len = 128;
    // 118 bytes would leave only seven of padding. 300 is more than the block itself, where an
    // unchecked subtraction of lengths would go below zero.
    EXPECT_EQ(raw.Encode(tooLong.data(), 118, out.data(), &len), algresult::kBadBlock);
    EXPECT_EQ(raw.Encode(tooLong.data(), 300, out.data(), &len), algresult::kBadBlock);
}

TEST(Encode, EncryptionBlocks) {
    if constexpr (!kFull) {
        GTEST_SKIP() << "Tollvane has no type-2 encoder";
    } else {
        CAlgEncodeMethodEncrypt enc(128);
        const Bytes m(117, 0x33);
        // The same message is encoded twice so that the padding of the two blocks can be compared.
        Bytes a(128), b(128);
        std::uint32_t la = 128, lb = 128;
        ASSERT_EQ(enc.Encode(m.data(), 117, a.data(), &la), algresult::kOk);
        ASSERT_EQ(enc.Encode(m.data(), 117, b.data(), &lb), algresult::kOk);
        EXPECT_EQ(la, 128u);
        EXPECT_EQ(a[0], 0x00);
        EXPECT_EQ(a[1], 0x02);
        // With 117 bytes of message the padding has its minimum of eight, at indexes 2 to 9, so
        // the zero is at 10 and the message starts at 11.
        EXPECT_EQ(a[10], 0x00);
        EXPECT_EQ(Bytes(a.begin() + 11, a.end()), m);
        // A zero among the padding would be taken for its end, and decoding would return padding
        // bytes as part of the message.
        for (int i = 2; i < 10; ++i) EXPECT_NE(a[i], 0) << i;
        // The padding must be drawn anew for each block, so that equal messages give different
        // blocks.
        EXPECT_NE(Bytes(a.begin() + 2, a.begin() + 10), Bytes(b.begin() + 2, b.begin() + 10));
        la = 128;
        // One byte over the limit. This encoder reports data that is too long, while the signature
        // encoder calls the same case a bad block.
        EXPECT_EQ(enc.Encode(m.data(), 118, a.data(), &la), algresult::kDataTooLong);
        la = 127;
        EXPECT_EQ(enc.Encode(m.data(), 10, a.data(), &la), algresult::kBadArgument);
        // A block length below 11 holds no message.
        for (std::int32_t k : {10, 1, 0, -5}) {
            CAlgEncodeMethodEncrypt tiny(k);
            la = 128;
            EXPECT_EQ(tiny.Encode(m.data(), 1, a.data(), &la), algresult::kDataTooLong) << k;
            EXPECT_EQ(la, 128u) << k;
        }

        // Decoding: a short message with many padding bytes round-trips.
        const Bytes s = Hex("C0FFEE");
        la = 128;
        ASSERT_EQ(enc.Encode(s.data(), 3, a.data(), &la), algresult::kOk);
        Bytes out(128);
        // The exact size of the message. The padding here is 122 bytes (128 - 3 - 3), so the zero
        // has to be searched for and cannot be assumed at index 10.
        std::uint32_t lo = 3;
        ASSERT_EQ(enc.Decode(a.data(), 128, out.data(), &lo), algresult::kOk);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + lo), s);
        lo = 2;
        EXPECT_EQ(enc.Decode(a.data(), 128, out.data(), &lo), algresult::kBufferTooSmall);
        lo = 0;
        EXPECT_EQ(enc.Decode(a.data(), 128, out.data(), &lo), algresult::kBadArgument);
        // The capacity is 128 again after the last Encode, so only the block length of 127 can be
        // the cause of the failure.
        EXPECT_EQ(enc.Decode(a.data(), 127, out.data(), &la), algresult::kBadBlock);
        // First zero after the type byte at index 9 or 10.
        Bytes block(128, 0x44);
        block[0] = 0;
        block[1] = 2;
        block[9] = 0;
        lo = 128;
        EXPECT_EQ(enc.Decode(block.data(), 128, out.data(), &lo), algresult::kBadBlock);
        // The earlier zero must go first, since the first one found ends the padding. With the
        // zero at index 10 there are eight padding bytes and 128 - 11 = 117 of message.
        block[9] = 0x44;
        block[10] = 0;
        lo = 117;
        ASSERT_EQ(enc.Decode(block.data(), 128, out.data(), &lo), algresult::kOk);
        EXPECT_EQ(lo, 117u);
    }
}

TEST(Encode, Reverse) {
    CAlgReverseData rev;
    // Covers a single byte, odd lengths with a middle byte that stays in place, and even lengths.
    for (const char* hex : {"01", "0102", "010203", "0102030405060708090A"}) {
        const Bytes in = Hex(hex);
        const Bytes expected(in.rbegin(), in.rend());
        const auto n = static_cast<std::uint32_t>(in.size());
        Bytes out(n);
        std::uint32_t len = n;
        ASSERT_EQ(rev.Encode(in.data(), n, out.data(), &len), algresult::kOk);
        EXPECT_EQ(out, expected);
        Bytes buf = in;
        len = n;
        // Decoding is the same reversal as encoding. Here it works within one buffer, where a
        // plain copy from the far end would overwrite bytes not yet read.
        ASSERT_EQ(rev.Decode(buf.data(), n, buf.data(), &len), algresult::kOk);
        EXPECT_EQ(buf, expected);
        len = n - 1;
        EXPECT_EQ(rev.Encode(in.data(), n, out.data(), &len), algresult::kBadArgument);
    }
    std::uint32_t len = 4;
    std::uint8_t b[4];
    // Empty input is refused, not treated as a reversal with nothing to do.
    EXPECT_EQ(rev.Encode(b, 0, b, &len), algresult::kBadArgument);
}

}  // namespace
