#include <gtest/gtest.h>

#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/padding.h"
#include "test_util.h"

namespace {

std::unique_ptr<IAlgDataPadding> Padding(std::int32_t type, std::int32_t block) {
    return std::unique_ptr<IAlgDataPadding>(
        CQMBAlgorithmFactory::GetInstance()->CreateDataPadding(type, block));
}

struct PadCase {
    std::int32_t type, block;
    std::uint32_t n, capacity;
    std::int32_t rc;
    const char* tail;  // hex of the bytes after the message
};

const PadCase kPadCases[] = {
    {algtype::kPaddingPkcs7, 8, 5, 8, algresult::kOk, "030303"},
    {algtype::kPaddingPkcs7, 8, 8, 16, algresult::kOk, "0808080808080808"},
    {algtype::kPaddingPkcs7, 16, 16, 32, algresult::kOk, "10101010101010101010101010101010"},
    {algtype::kPaddingPkcs7, 8, 8, 15, algresult::kBufferTooSmall, ""},
    {algtype::kPaddingPkcs7, 8, 0, 8, algresult::kBadArgument, ""},
    {algtype::kPaddingPkcs7, 8, 3, 0, algresult::kBadArgument, ""},
    {algtype::kPaddingDidAv, 8, 7, 8, algresult::kOk, "80"},
    {algtype::kPaddingDidAv, 8, 8, 16, algresult::kOk, "8000000000000000"},
    {algtype::kPaddingDidAv, 16, 3, 8, algresult::kOk, "8000000000"},  // still 8-byte blocks
    {algtype::kPaddingDidAv, 8, 9, 15, algresult::kBufferTooSmall, ""},
    {algtype::kPaddingDidAv, 8, 9, 16, algresult::kOk, "80000000000000"},
    {algtype::kPaddingDidAv, 8, 0, 8, algresult::kBadArgument, ""},
    {algtype::kPaddingDidAv, 8, 1, 0, algresult::kBadArgument, ""},
};

TEST(Padding, PadTable) {
    for (const PadCase& c : kPadCases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << "/" << c.block << " n=" << c.n << " cap=" << c.capacity);
        auto p = Padding(c.type, c.block);
        if (!kFull && c.type == algtype::kPaddingPkcs7) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        Bytes in(c.n == 0 ? 1 : c.n, 0x41);
        Bytes out(40, 0xEE);
        std::uint32_t cap = c.capacity;
        ASSERT_EQ(p->Pad(in.data(), c.n, out.data(), &cap), c.rc);
        if (c.rc != algresult::kOk) {
            EXPECT_EQ(cap, c.capacity);
            EXPECT_EQ(out, Bytes(40, 0xEE));  // nothing written
            continue;
        }
        const Bytes tail = Hex(c.tail);
        EXPECT_EQ(cap, c.n + tail.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.n), Bytes(c.n, 0x41));
        EXPECT_EQ(ToHex(out.data() + c.n, tail.size()), c.tail);
        // Unpadding the result gives the message back.
        EXPECT_EQ(p->Unpad(out.data(), &cap), algresult::kOk);
        EXPECT_EQ(cap, c.n);
    }
}

struct UnpadCase {
    std::int32_t type;
    const char* data;
    std::int32_t rc;
    std::uint32_t length;  // after a success
};

const UnpadCase kUnpadCases[] = {
    {algtype::kPaddingPkcs7, "4142434445464700", algresult::kOk, 8},  // count 0 accepted
    {algtype::kPaddingPkcs7, "4142434445464709", algresult::kBufferTooSmall, 0},
    {algtype::kPaddingPkcs7, "4142434445464708", algresult::kOk, 0},
    {algtype::kPaddingPkcs7, "41424344FF424303", algresult::kOk, 5},  // padding not compared
    {algtype::kPaddingDidAv, "418055", algresult::kOk, 1},
    {algtype::kPaddingDidAv, "8012", algresult::kBadArgument, 0},
    {algtype::kPaddingDidAv, "4142800000", algresult::kOk, 2},
    {algtype::kPaddingDidAv, "4180428000", algresult::kOk, 3},         // the last marker counts
    {algtype::kPaddingDidAv, "41424344", algresult::kBadArgument, 0},  // no marker at all
};

TEST(Padding, UnpadTable) {
    for (const UnpadCase& c : kUnpadCases) {
        SCOPED_TRACE(c.data);
        auto p = Padding(c.type, 8);
        if (!kFull && c.type == algtype::kPaddingPkcs7) continue;
        ASSERT_NE(p, nullptr);
        const Bytes data = Hex(c.data);
        std::uint32_t len = static_cast<std::uint32_t>(data.size());
        EXPECT_EQ(p->Unpad(data.data(), &len), c.rc);
        EXPECT_EQ(len, c.rc == algresult::kOk ? c.length : data.size());
    }
}

TEST(Padding, BadArguments) {
    CAlgDidAvPadding p;
    const std::uint8_t data[4] = {0x41, 0x80, 0, 0};
    std::uint32_t len = 0;
    EXPECT_EQ(p.Unpad(data, &len), algresult::kBadArgument);
    EXPECT_EQ(p.Unpad(data, nullptr), algresult::kBadArgument);
    len = 4;
    EXPECT_EQ(p.Unpad(nullptr, &len), algresult::kBadArgument);
    std::uint8_t out[16];
    EXPECT_EQ(p.Pad(nullptr, 4, out, &len), algresult::kBadArgument);
    EXPECT_EQ(p.Pad(data, 4, nullptr, &len), algresult::kBadArgument);
    EXPECT_EQ(p.Pad(data, 4, out, nullptr), algresult::kBadArgument);
}

TEST(Padding, TypeOneMadeWithoutTheFactoryRefusesAnUnusableBlockSize) {
    if constexpr (!kFull) {
        GTEST_SKIP() << "Tollvane has no padding type 1";
    } else {
        const std::uint8_t data[4] = {1, 2, 3, 4};
        for (std::int32_t block : {0, -8, 256}) {
            CAlgPkcs7Padding p(block);
            std::uint8_t out[512];
            std::uint32_t len = sizeof out;
            EXPECT_EQ(p.Pad(data, 4, out, &len), algresult::kBadArgument) << block;
            EXPECT_EQ(len, sizeof out) << block;
            len = 4;
            EXPECT_EQ(p.GetPaddedLength(&len), algresult::kBadArgument) << block;
        }
    }
}

TEST(Padding, PaddedLength) {
    struct {
        std::int32_t type, block;
        std::uint32_t in, out;
        std::int32_t rc;
    } const cases[] = {
        {algtype::kPaddingDidAv, 8, 8, 16, algresult::kOk},
        {algtype::kPaddingDidAv, 8, 1, 8, algresult::kOk},
        {algtype::kPaddingDidAv, 16, 9, 16, algresult::kOk},
        {algtype::kPaddingDidAv, 8, 0, 0, algresult::kBadArgument},
        {algtype::kPaddingPkcs7, 16, 16, 32, algresult::kOk},
        {algtype::kPaddingPkcs7, 16, 17, 32, algresult::kOk},
    };
    for (const auto& c : cases) {
        auto p = Padding(c.type, c.block);
        if (p == nullptr) continue;  // Tollvane has no padding type 1
        std::uint32_t len = c.in;
        EXPECT_EQ(p->GetPaddedLength(&len), c.rc) << c.in;
        if (c.rc == algresult::kOk) {
            EXPECT_EQ(len, c.out) << c.in;
        }
    }
    CAlgDidAvPadding p;
    EXPECT_EQ(p.GetPaddedLength(nullptr), algresult::kBadArgument);
}

}  // namespace
