#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "card/channel_result.h"
#include "card/scripted_transport.h"
#include "card/smart_card.h"
#include "card_variant.h"

namespace {

using namespace channelresult;
using cardtest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexBytes;
using cardtest::HexText;

constexpr int kHandle = 0x2A;
constexpr int kNoReader = 2010;
constexpr unsigned kChunk = card_variant::kFileChunk;

class ChannelFile : public ::testing::Test {
protected:
    CScriptedTransport script{kHandle};
    CRVQ110SmartCard card{kHandle};
};

// A file image whose byte i is i * 7 + 3.
Bytes FileImage(unsigned n) {
    Bytes out(n);
    for (unsigned i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return out;
}

std::string ReadCommand(unsigned offset, unsigned n) {
    char text[32];
    std::snprintf(text, sizeof(text), "00 B0 %02X %02X %02X", offset >> 8, offset & 0xFF, n);
    return text;
}

Bytes UpdateCommand(unsigned offset, const Bytes& data) {
    Bytes out(5 + data.size());
    out[1] = 0xD6;
    out[2] = static_cast<std::uint8_t>(offset >> 8);
    out[3] = static_cast<std::uint8_t>(offset);
    out[4] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), out.begin() + 5);
    return out;
}

Bytes Slice(const Bytes& b, unsigned offset, unsigned n) {
    return Bytes(b.begin() + offset, b.begin() + offset + n);
}

TEST_F(ChannelFile, TheVariantsChunkSize) {
    EXPECT_EQ(kChunk, card_variant::kRefuseZeroHandle ? 128u : 64u);
}

TEST_F(ChannelFile, SelectFileMapsStatusWords) {
    const struct {
        int answer;
        bool transportError;
        int expected;
    } cases[] = {{0x9000, false, kOk},           {0x610A, false, kOk},
                 {0x6A82, false, kSelectFailed}, {0x6283, false, kSelectFailed},
                 {0x9001, false, kSelectFailed}, {kNoReader, true, kSelectFailed}};
    for (const auto& c : cases) {
        if (c.transportError) {
            script.ExpectError("00 A4 00 00 02 3F FE", c.answer);
        } else {
            script.Expect("00 A4 00 00 02 3F FE", "", c.answer);
        }
        EXPECT_EQ(card.SelectFile(0x3FFE), c.expected) << std::hex << c.answer;
    }
    script.Expect("00 A4 00 00 02 00 0A", "", 0x9000);
    EXPECT_EQ(card.SelectFile(0x000A), kOk);
    EXPECT_EQ(card.SelectFile(0x10000), kBadArgument);
    EXPECT_EQ(card.SelectFile(-1), kBadArgument);
}

TEST_F(ChannelFile, ReadBinaryNeedsExactlyTheLengthAsked) {
    const Bytes image = FileImage(16);
    script.Expect(ReadCommand(0x1234, 16), HexText(image), 0x9000)
        .Expect(ReadCommand(0, 16), HexText(Slice(image, 0, 15)), 0x9000)
        .Expect(ReadCommand(0, 16), "", 0x6C08)
        .Expect(ReadCommand(0, 16), "", 0x6B00)
        .ExpectError(ReadCommand(0, 16), kNoReader);
    unsigned char dst[16] = {};
    EXPECT_EQ(card.ReadBinary(0x1234, dst, 16), kOk);
    EXPECT_EQ(Bytes(dst, dst + 16), image);
    EXPECT_EQ(card.ReadBinary(0, dst, 16), kReadFailed);
    EXPECT_EQ(card.ReadBinary(0, dst, 16), 0x6C08);
    EXPECT_EQ(card.ReadBinary(0, dst, 16), kReadFailed);
    EXPECT_EQ(card.ReadBinary(0, dst, 16), kReadFailed);
    EXPECT_EQ(card.ReadBinary(0, nullptr, 16), kBadArgument);
    EXPECT_EQ(card.ReadBinary(0, dst, 0), kBadArgument);
    EXPECT_EQ(card.ReadBinary(0x10000, dst, 16), kBadArgument);
}

TEST_F(ChannelFile, UpdateBinarySendsOffsetLengthAndData) {
    const Bytes data = FileImage(195);
    script.Expect(UpdateCommand(0x0102, Slice(data, 0, 3)), {}, 0x9000)
        .Expect(UpdateCommand(0, data), {}, 0x9000)
        .Expect(UpdateCommand(0, Slice(data, 0, 3)), {}, 0x6982)
        .ExpectError(HexText(UpdateCommand(0, Slice(data, 0, 3))), kNoReader);
    EXPECT_EQ(card.UpdateBinary(0x0102, data.data(), 3), kOk);
    EXPECT_EQ(card.UpdateBinary(0, data.data(), 195), kOk);
    EXPECT_EQ(card.UpdateBinary(0, data.data(), 3), kUpdateFailed);
    EXPECT_EQ(card.UpdateBinary(0, data.data(), 3), kUpdateFailed);

    const Bytes tooLong = FileImage(196);
    EXPECT_EQ(card.UpdateBinary(0, tooLong.data(), 196), kBadArgument);
    EXPECT_EQ(card.UpdateBinary(0, nullptr, 3), kBadArgument);
    EXPECT_EQ(card.UpdateBinary(-1, data.data(), 3), kBadArgument);
}

TEST_F(ChannelFile, ReadChunkedReadsWholeChunksThenTheRest) {
    const Bytes image = FileImage(300);
    unsigned offset = 0;
    for (; offset + kChunk <= 300; offset += kChunk) {
        script.Expect(ReadCommand(offset, kChunk), HexText(Slice(image, offset, kChunk)), 0x9000);
    }
    script.Expect(ReadCommand(offset, 300 - offset), HexText(Slice(image, offset, 300 - offset)),
                  0x9000);
    Bytes buf(300);
    unsigned len = 300;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kOk);
    EXPECT_EQ(len, 300u);
    EXPECT_EQ(buf, image);
}

TEST_F(ChannelFile, ReadChunkedSendsOneCommandForAChunkOrLess) {
    const Bytes image = FileImage(kChunk);
    script.Expect(ReadCommand(0, kChunk), HexText(image), 0x9000)
        .Expect(ReadCommand(0, 2), HexText(Slice(image, 0, 2)), 0x9000);
    Bytes buf(kChunk);
    unsigned len = kChunk;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kOk);
    EXPECT_EQ(buf, image);
    len = 2;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kOk);
    EXPECT_EQ(len, 2u);
}

TEST_F(ChannelFile, ReadChunkedEndsTheFileAtWrongLength) {
    // The file holds one chunk and 0x20 bytes; the caller asks for 300.
    const Bytes image = FileImage(kChunk + 0x20);
    script.Expect(ReadCommand(0, kChunk), HexText(Slice(image, 0, kChunk)), 0x9000)
        .Expect(ReadCommand(kChunk, kChunk), "", 0x6C20)
        .Expect(ReadCommand(kChunk, 0x20), HexText(Slice(image, kChunk, 0x20)), 0x9000);
    Bytes buf(300);
    unsigned len = 300;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kOk);
    EXPECT_EQ(len, kChunk + 0x20);
    EXPECT_EQ(Slice(buf, 0, len), image);
}

TEST_F(ChannelFile, ReadChunkedRefusesAWrongLengthItCannotHaveAskedFor) {
    script.Expect(ReadCommand(0, kChunk), "", 0x6C00 | kChunk);
    Bytes buf(300);
    unsigned len = 300;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kReadFailed);
    script.Expect(ReadCommand(0, kChunk), "", 0x6CFF);
    len = 300;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kReadFailed);
}

TEST_F(ChannelFile, ReadChunkedReturnsOtherErrorsAndAWrongLengthOfTheRest) {
    const Bytes image = FileImage(kChunk);
    script.Expect(ReadCommand(0, kChunk), HexText(image), 0x9000)
        .Expect(ReadCommand(kChunk, kChunk), "", 0x6A82);
    Bytes buf(3 * kChunk);
    unsigned len = 3 * kChunk;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), kReadFailed);
    EXPECT_EQ(Slice(buf, 0, kChunk), image);  // earlier chunks stay read

    script.Expect(ReadCommand(0, 5), "", 0x6C03);
    len = 5;
    EXPECT_EQ(card.ReadChunked(buf.data(), &len), 0x6C03);
    EXPECT_EQ(card.ReadChunked(nullptr, &len), kBadArgument);
    EXPECT_EQ(card.ReadChunked(buf.data(), nullptr), kBadArgument);
}

TEST_F(ChannelFile, WriteChunkedWritesWholeChunksThenTheRest) {
    const Bytes data = FileImage(130);
    unsigned offset = 0;
    for (; offset + kChunk <= 130; offset += kChunk) {
        script.Expect(UpdateCommand(offset, Slice(data, offset, kChunk)), {}, 0x9000);
    }
    script.Expect(UpdateCommand(offset, Slice(data, offset, 130 - offset)), {}, 0x9000);
    EXPECT_EQ(card.WriteChunked(data.data(), 130), kOk);
    // 64-byte chunks: 64, 64 and 2 bytes; 128-byte chunks: 128 and 2.
    EXPECT_EQ(script.Sent().size(), kChunk == 64 ? 3u : 2u);
}

TEST_F(ChannelFile, WriteChunkedStopsAtTheFirstError) {
    const Bytes data = FileImage(3 * kChunk);
    script.Expect(UpdateCommand(0, Slice(data, 0, kChunk)), {}, 0x9000)
        .Expect(UpdateCommand(kChunk, Slice(data, kChunk, kChunk)), {}, 0x6581);
    EXPECT_EQ(card.WriteChunked(data.data(), 3 * kChunk), kUpdateFailed);
    EXPECT_EQ(card.WriteChunked(nullptr, 3), kBadArgument);
    EXPECT_EQ(card.WriteChunked(data.data(), 0), kBadArgument);
}

TEST_F(ChannelFile, BuildVerifyCommandWritesTheHeaderText) {
    const unsigned char pin[8] = {};
    char text[16];
    unsigned len = sizeof(text);
    EXPECT_EQ(card.BuildVerifyCommand(pin, 8, 1, text, &len), kOk);
    EXPECT_STREQ(text, "0020000108");
    EXPECT_EQ(len, 10u);
    len = 10;
    EXPECT_EQ(card.BuildVerifyCommand(pin, 8, 1, text, &len), kBadArgument);
    len = sizeof(text);
    EXPECT_EQ(card.BuildVerifyCommand(pin, 0, 1, text, &len), kBadArgument);
    EXPECT_EQ(card.BuildVerifyCommand(pin, 128, 1, text, &len), kBadArgument);
    EXPECT_EQ(card.BuildVerifyCommand(nullptr, 8, 1, text, &len), kBadArgument);
    EXPECT_EQ(card.BuildVerifyCommand(pin, 8, 0x100, text, &len), kBadArgument);
    EXPECT_EQ(card.BuildVerifyCommand(pin, 8, 1, nullptr, &len), kBadArgument);
}

TEST_F(ChannelFile, VerifyPinMapsStatusWordsToResultsAndRetries) {
    const struct {
        int answer;
        bool transportError;
        int expected;
        int retries;
    } cases[] = {
        {0x9000, false, kOk, 255},           {0x6983, false, kPinBlocked, 255},
        {0x63C2, false, kVerifyFailed, 2},   {0x63C0, false, kVerifyFailed, 0},
        {0x63CF, false, kVerifyFailed, 15},  {0x6300, false, kVerifyFailed, 255},
        {0x6A88, false, kVerifyFailed, 255}, {kNoReader, true, kVerifyFailed, 255},
    };
    const std::string pinKey = "01 02 03 04 05 06 07 08";
    for (const auto& c : cases) {
        if (c.transportError) {
            script.ExpectError("00 20 00 02 08 " + pinKey, c.answer);
        } else {
            script.Expect("00 20 00 02 08 " + pinKey, "", c.answer);
        }
        const Bytes pin = HexBytes(pinKey);
        int retries = -1;
        EXPECT_EQ(card.VerifyPin(2, pin.data(), 8, &retries), c.expected) << std::hex << c.answer;
        EXPECT_EQ(retries, c.retries) << std::hex << c.answer;
    }
}

TEST_F(ChannelFile, VerifyPinRefusesBadArgumentsWithoutIo) {
    const Bytes pin(128, 0x31);
    int retries = -1;
    EXPECT_EQ(card.VerifyPin(1, pin.data(), 128, &retries), kBadArgument);
    EXPECT_EQ(retries, 255);
    EXPECT_EQ(card.VerifyPin(1, nullptr, 8, &retries), kBadArgument);
    EXPECT_EQ(card.VerifyPin(1, pin.data(), 8, nullptr), kBadArgument);
    // The plain file channel has no VERIFY command of its own.
    CKYVSmartCard plain(kHandle);
    EXPECT_EQ(plain.VerifyPin(1, pin.data(), 8, &retries), kNoVerifyCommand);
}

}  // namespace
