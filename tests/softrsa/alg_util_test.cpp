/*
 * Checks SHA-1, in-place byte reversal, padding and DES-ECB against known answers, together with
 * the refusal of bad arguments. Success is the result code 0. Where a call takes a length pointer,
 * the value is read on entry and replaced by the produced size, so it has to be set again before
 * the variable serves another call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "crypto/alg_codes.h"
#include "softrsa/alg_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(AlgUtil, Sha1OfNothingIsTheEmptyMessageDigest) {
    // FIPS 180 digest of the empty message.
    const Bytes empty = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                         0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
    uint8_t out[20];
    uint32_t len = sizeof(out);
    ASSERT_EQ(CAlgUtil::Instance()->Sha1(nullptr, 0, out, &len), 0);
    EXPECT_EQ(Bytes(out, out + len), empty);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // One byte less than the 20-byte digest needs, so valid input is refused because of the output
    // capacity alone.
    len = 19;
    EXPECT_EQ(CAlgUtil::Instance()->Sha1(abc, 3, out, &len), algresult::kBadArgument);
    EXPECT_EQ(CAlgUtil::Instance(), CAlgUtil::Instance());
}

TEST(AlgUtil, ReverseBytesInPlace) {
    Bytes odd = {1, 2, 3, 4, 5};
    ASSERT_EQ(ReverseBytes(odd.data(), 5), 0);
    EXPECT_EQ(odd, (Bytes{5, 4, 3, 2, 1}));
    EXPECT_EQ(ReverseBytes(odd.data(), 0), algresult::kBadArgument);
}

TEST(AlgUtil, PaddingRoundTrip) {
    const uint8_t data[3] = {0x41, 0x42, 0x43};
    uint8_t padded[8];
    uint32_t len = sizeof(padded);
    ASSERT_EQ(PadData(data, 3, padded, &len), 0);
    // Three data bytes, the marker 0x80 and four zeros fill the 8-byte block.
    EXPECT_EQ(Bytes(padded, padded + len), (Bytes{0x41, 0x42, 0x43, 0x80, 0, 0, 0, 0}));
    // len enters as the padded size 8 and leaves as the data size 3.
    ASSERT_EQ(UnpadData(padded, &len), 0);
    EXPECT_EQ(len, 3u);
}

TEST(AlgUtil, DesEcbAddsAWholePaddingBlock) {
    // FIPS 81 / NBS test: key 0123456789ABCDEF, "Now is t" -> 3FA40E8A984D4815.
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t plain[8] = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
    uint8_t cipher[16];
    uint32_t len = sizeof(cipher);
    ASSERT_EQ(CAlgUtil::Instance()->DesEcbEncrypt(plain, 8, cipher, &len, key, 0), 0);
    // Input that already fills a block still gains a padding block, so 8 bytes become 16 and
    // decryption can find where the data ends.
    ASSERT_EQ(len, 16u);
    EXPECT_EQ(Bytes(cipher, cipher + 8), (Bytes{0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15}));

    uint8_t back[16];
    uint32_t backLen = sizeof(back);
    ASSERT_EQ(CAlgUtil::Instance()->DesEcbDecrypt(cipher, 16, back, &backLen, key, 0), 0);
    EXPECT_EQ(Bytes(back, back + backLen), Bytes(plain, plain + 8));
    backLen = sizeof(back);
    EXPECT_EQ(CAlgUtil::Instance()->DesEcbDecrypt(cipher, 15, back, &backLen, key, 0),
              algresult::kNotBlockMultiple);
}

}  // namespace
