#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/compress.h"
#include "crypto/pin_hasher.h"
#include "test_util.h"

namespace {

TEST(PinHasher, LeadingDigestBytesOfThePinAlone) {
    CPinHasher* hasher = CPinHasher::GetInstance();
    EXPECT_EQ(hasher, CPinHasher::GetInstance());
    // SHA-1 of "123456" (FIPS 180 algorithm, checked with an independent tool).
    const std::string full = "7C4A8D09CA3762AF61E59520943DC26494F8941B";
    const char pin[] = "123456";
    std::uint8_t out[20] = {};
    ASSERT_EQ(hasher->HashPin(reinterpret_cast<const std::uint8_t*>(pin), 6, out, 8),
              algresult::kOk);
    EXPECT_EQ(ToHex(out, 8), full.substr(0, 16));
    EXPECT_EQ(ToHex(out + 8, 12), std::string(24, '0'));
    ASSERT_EQ(hasher->HashPin(reinterpret_cast<const std::uint8_t*>(pin), 6, out, 20),
              algresult::kOk);
    EXPECT_EQ(ToHex(out, 20), full);
    std::uint8_t untouched[21] = {};
    EXPECT_EQ(hasher->HashPin(reinterpret_cast<const std::uint8_t*>(pin), 6, untouched, 0),
              algresult::kOk);
    EXPECT_EQ(hasher->HashPin(reinterpret_cast<const std::uint8_t*>(pin), 6, untouched, 21),
              algresult::kBadArgument);
    EXPECT_EQ(hasher->HashPin(nullptr, 6, untouched, 8), algresult::kBadArgument);
    EXPECT_EQ(ToHex(untouched, 21), std::string(42, '0'));
}

class Zip : public testing::Test {
protected:
    std::unique_ptr<IDataCompress> zip{CCompressFactory::GetInstance()->Create(1)};
};

TEST_F(Zip, FactoryKnowsTypeOne) {
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(CCompressFactory::GetInstance()->Create(2), nullptr);
    EXPECT_EQ(CCompressFactory::GetInstance()->Create(0), nullptr);
}

TEST_F(Zip, RoundTripCheckedWithZlib) {
    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 17);
    Bytes packed(4000);
    std::uint32_t packedLen = 4000;
    ASSERT_EQ(zip->Compress(data.data(), 3000, packed.data(), &packedLen), algresult::kOk);
    EXPECT_LT(packedLen, 3000u);
    // zlib itself reads the stream back.
    Bytes check(3000);
    uLongf checkLen = 3000;
    ASSERT_EQ(uncompress(check.data(), &checkLen, packed.data(), packedLen), Z_OK);
    EXPECT_EQ(checkLen, 3000u);
    EXPECT_EQ(check, data);
    // Exactly the uncompressed length fits; one byte less does not.
    Bytes out(3000);
    std::uint32_t outLen = 3000;
    ASSERT_EQ(zip->Decompress(packed.data(), packedLen, out.data(), &outLen), algresult::kOk);
    EXPECT_EQ(outLen, 3000u);
    EXPECT_EQ(out, data);
    outLen = 2999;
    EXPECT_EQ(zip->Decompress(packed.data(), packedLen, out.data(), &outLen),
              algresult::kCompressFailed);
    // Damaged and truncated streams.
    outLen = 3000;
    EXPECT_EQ(zip->Decompress(packed.data(), packedLen / 2, out.data(), &outLen),
              algresult::kCompressFailed);
    packed[packedLen / 2] ^= 0x55;
    outLen = 3000;
    EXPECT_EQ(zip->Decompress(packed.data(), packedLen, out.data(), &outLen),
              algresult::kCompressFailed);
    // A destination too small for the compressed stream.
    std::uint32_t tiny = 4;
    EXPECT_EQ(zip->Compress(data.data(), 3000, packed.data(), &tiny), algresult::kCompressFailed);
}

TEST_F(Zip, EmptyInput) {
    Bytes packed(64);
    std::uint32_t packedLen = 64;
    ASSERT_EQ(zip->Compress(nullptr, 0, packed.data(), &packedLen), algresult::kOk);
    EXPECT_GT(packedLen, 0u);
    std::uint8_t out[4];
    std::uint32_t outLen = sizeof out;
    ASSERT_EQ(zip->Decompress(packed.data(), packedLen, out, &outLen), algresult::kOk);
    EXPECT_EQ(outLen, 0u);
    outLen = sizeof out;
    EXPECT_EQ(zip->Decompress(packed.data(), 0, out, &outLen), algresult::kCompressFailed);
    EXPECT_EQ(zip->Decompress(packed.data(), packedLen, out, nullptr), algresult::kCompressFailed);
}

// Given no room, zlib inflates into a byte of its own and reports success; data of one byte or
// more must still fail, and only an empty stream fits.
TEST_F(Zip, NoRoomFitsOnlyNothing) {
    for (const std::size_t n : {0, 1, 2, 100}) {
        const Bytes data(n, 0x41);
        Bytes packed(256);
        uLongf packedLen = static_cast<uLongf>(packed.size());
        ASSERT_EQ(compress(packed.data(), &packedLen, data.data(), static_cast<uLong>(n)), Z_OK);
        std::uint8_t out = 0xEE;
        std::uint32_t outLen = 0;
        EXPECT_EQ(
            zip->Decompress(packed.data(), static_cast<std::uint32_t>(packedLen), &out, &outLen),
            n == 0 ? algresult::kOk : algresult::kCompressFailed)
            << n << " bytes";
        EXPECT_EQ(outLen, 0u);
        EXPECT_EQ(out, 0xEE);
    }
}

}  // namespace
