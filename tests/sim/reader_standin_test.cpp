// The reader-library stand-in, loaded by name as the control loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/reader_api.h"
#include "sim/sdk_api.h"
#include "token_fixture.h"

namespace {

using namespace sim;
using simtest::Bytes;

struct Reader {
    explicit Reader(const simtest::Library& lib)
        : open(lib.Get<reader::CT_openFn>("CT_open")),
          close(lib.Get<reader::CT_closeFn>("CT_close")),
          resetReader(lib.Get<reader::CT_resetFn>("CT_reset")),
          reset(lib.Get<reader::ICC_resetFn>("ICC_reset")),
          transmit(lib.Get<reader::ICC_tsi_apiFn>("ICC_tsi_api")),
          enumerate(lib.Get<reader::CT_EnumDeviceByTypeFn>("CT_EnumDeviceByType")),
          openByPath(lib.Get<reader::CT_OpenByPathFn>("CT_OpenByPath")),
          status(lib.Get<reader::GetReaderStatusFn>("GetReaderStatus")) {}
    bool complete() const {
        return open && close && resetReader && reset && transmit && enumerate && openByPath &&
               status;
    }
    reader::CT_openFn open;
    reader::CT_closeFn close;
    reader::CT_resetFn resetReader;
    reader::ICC_resetFn reset;
    reader::ICC_tsi_apiFn transmit;
    reader::CT_EnumDeviceByTypeFn enumerate;
    reader::CT_OpenByPathFn openByPath;
    reader::GetReaderStatusFn status;
};

class ReaderStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.loaded());
        ASSERT_TRUE(reader_.complete());
    }

    // The enumeration's paths, or the failing result.
    std::int32_t Enumerate(const char* type, std::vector<std::string>* paths) {
        char buffer[2600];
        std::uint32_t len = sizeof buffer, count = 0;
        const std::int32_t rc = reader_.enumerate(type, buffer, &len, &count);
        if (rc) return rc;
        paths->clear();
        for (std::size_t at = 0; at < len; at += paths->back().size() + 1)
            paths->emplace_back(buffer + at);
        EXPECT_EQ(paths->size(), count);
        return 0;
    }

    // Status word of one APDU; the reply data in *data.
    std::int32_t Send(std::int32_t h, const std::vector<std::uint8_t>& apdu,
                      std::vector<std::uint8_t>* data) {
        std::uint8_t resp[255];
        std::uint8_t len = 255;
        const std::int32_t sw =
            reader_.transmit(h, static_cast<std::int32_t>(apdu.size()), apdu.data(), &len, resp);
        data->assign(resp, resp + len);
        return sw;
    }

    std::string Describe(const char* name) {
        std::string text;
        simtest::ChangeToken(name, [&](Token& t) {
            ASSERT_NE(t.chip(), nullptr);
            text = t.chip()->Describe();
        });
        return text;
    }

    simtest::TempStore store_;
    simtest::Library lib_{"CSPKVXReader.dll"};
    Reader reader_{lib_};
};

TEST_F(ReaderStandIn, EnumeratesConnectedTokensByTypeName) {
    const std::string longPath = "\\\\?\\simtoken#vid_0000&pid_0001#k2";
    simtest::TokenOptions options;
    simtest::CreateToken("k1", options);
    options.path = longPath;
    simtest::CreateToken("k2", options);
    options.deviceType = 410;
    options.path.clear();
    simtest::CreateToken("n1", options);
    simtest::CreateToken("n2", options);
    simtest::ChangeToken("n2", [](Token& t) { t.info().connected = false; });

    std::vector<std::string> paths;
    ASSERT_EQ(Enumerate("KVX", &paths), 0);
    EXPECT_EQ(paths, (std::vector<std::string>{"simtoken/k1", longPath}));
    ASSERT_EQ(Enumerate("NUXICCUKEY", &paths), 0);
    EXPECT_EQ(paths, std::vector<std::string>{"simtoken/n1"});
    ASSERT_EQ(Enumerate("SOFTICC", &paths), 0);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(Enumerate("kvx", &paths), readerresult::kUnknownType);

    // Too small a buffer: the needed length and the count come back, nothing is copied.
    char small[8] = "xxxxxxx";
    std::uint32_t len = sizeof small, count = 0;
    EXPECT_EQ(reader_.enumerate("KVX", small, &len, &count), readerresult::kBufferTooSmall);
    EXPECT_EQ(len, std::strlen("simtoken/k1") + 1 + longPath.size() + 1);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(small, "xxxxxxx");

    // The enumeration knob of one token spoils its type only.
    simtest::ChangeToken("k2", [](Token& t) { t.info().enumFails = true; });
    EXPECT_EQ(Enumerate("KVX", &paths), readerresult::kEnumerationFailed);
    EXPECT_EQ(Enumerate("NUXICCUKEY", &paths), 0);
}

TEST_F(ReaderStandIn, OpensByTypeAndPath) {
    simtest::CreateToken("k1");
    EXPECT_EQ(reader_.openByPath("NUXICCUKEY", "simtoken/k1"), 0);
    EXPECT_EQ(reader_.openByPath("KVX", "simtoken/none"), 0);
    EXPECT_EQ(reader_.openByPath("NOSUCH", "simtoken/k1"), 0);
    const std::int32_t h1 = reader_.openByPath("KVX", "simtoken/k1");
    const std::int32_t h2 = reader_.open("simtoken/k1");
    EXPECT_GT(h1, 0);
    EXPECT_GT(h2, 0);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(reader_.resetReader(h1), readerresult::kCardOk);
    std::int32_t status = -1;
    EXPECT_EQ(reader_.status(h1, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(reader_.close(h1), 0);
    EXPECT_NE(reader_.close(h1), 0);
    EXPECT_EQ(reader_.resetReader(h1), readerresult::kBadHandle);
    simtest::ChangeToken("k1", [](Token& t) { t.info().connected = false; });
    EXPECT_EQ(reader_.status(h2, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reader_.openByPath("KVX", "simtoken/k1"), 0);
}

TEST_F(ReaderStandIn, ResetAndApdusWithTheStatusWordApart) {
    simtest::TokenOptions options;
    options.model = Chip::kModel200;
    simtest::CreateToken("k1", options);
    const std::int32_t h = reader_.openByPath("KVX", "simtoken/k1");
    ASSERT_GT(h, 0);
    std::uint8_t atr[255];
    std::uint8_t len = sizeof atr;
    ASSERT_EQ(reader_.reset(h, &len, atr), 0x9000);
    ASSERT_GE(len, 13);
    EXPECT_EQ(std::vector<std::uint8_t>(atr + 5, atr + 13),
              std::vector<std::uint8_t>(options.serial, options.serial + 8));
    std::uint8_t shortLen = 4;
    EXPECT_EQ(reader_.reset(h, &shortLen, atr), readerresult::kBufferTooSmall);
    EXPECT_EQ(shortLen, len);

    std::vector<std::uint8_t> data;
    EXPECT_EQ(Send(h, Bytes("BF C8 00 00 09"), &data), 0x9000);
    ASSERT_EQ(data.size(), 9u);
    EXPECT_EQ(data[1], 0x50);
    // A reply that does not fit the caller's capacity is refused, with the length needed.
    std::uint8_t resp[4];
    std::uint8_t cap = sizeof resp;
    const std::vector<std::uint8_t> probe = Bytes("BF C8 00 00 09");
    EXPECT_EQ(reader_.transmit(h, 5, probe.data(), &cap, resp), readerresult::kBufferTooSmall);
    EXPECT_EQ(cap, 9);
    EXPECT_EQ(reader_.transmit(h, 0, probe.data(), &cap, resp), readerresult::kBadArgument);

    // Knobs on the same token: reset fault, a command's status word, split replies.
    simtest::ChangeChip("k1", [](Chip& c) {
        c.SetResetFault(0x6F00);
        c.commandFaults().push_back({{0x00, 0x84}, 0x6A86});
    });
    len = sizeof atr;
    EXPECT_EQ(reader_.reset(h, &len, atr), 0x6F00);
    EXPECT_EQ(Send(h, Bytes("00 84 00 00 08"), &data), 0x6A86);
    EXPECT_TRUE(data.empty());
    simtest::ChangeToken("k1", [](Token& t) { t.info().splitDepth = 1; });
    EXPECT_EQ(Send(h, Bytes("BF C8 00 00 09"), &data), 0x6109);
    EXPECT_EQ(Send(h, Bytes("00 C0 00 00 09"), &data), 0x9000);
    EXPECT_EQ(data.size(), 9u);
}

TEST_F(ReaderStandIn, ReopeningKeepsTheCardStateAndResetClearsIt) {
    simtest::CreateToken("k1");
    // The check vector: key 01..EF, challenge 11..88, cryptogram B4 CC 3F D9 D8 D9 52 14.
    simtest::ChangeChip("k1", [](Chip& c) { c.SetFixedChallenge(Bytes("1122334455667788")); });
    std::int32_t h = reader_.openByPath("KVX", "simtoken/k1");
    std::vector<std::uint8_t> data;
    ASSERT_EQ(Send(h, Bytes("00 84 00 00 08"), &data), 0x9000);
    EXPECT_EQ(data, Bytes("1122334455667788"));
    ASSERT_EQ(Send(h, Bytes("00 82 00 00 08 B4 CC 3F D9 D8 D9 52 14"), &data), 0x9000);
    ASSERT_EQ(reader_.close(h), 0);
    EXPECT_NE(Describe("k1").find("authenticated: transfer key"), std::string::npos);

    h = reader_.openByPath("KVX", "simtoken/k1");
    EXPECT_NE(Describe("k1").find("authenticated: transfer key"), std::string::npos);
    std::uint8_t atr[255];
    std::uint8_t len = sizeof atr;
    ASSERT_EQ(reader_.reset(h, &len, atr), 0x9000);
    EXPECT_NE(Describe("k1").find("authenticated: none"), std::string::npos);
}

// The token formatted through the reader is the token the SDK reads.
TEST_F(ReaderStandIn, BothLibrariesServeOneToken) {
    simtest::CreateToken("k1");
    simtest::Library sdkLib("Brantholm2_SDK.dll");
    auto openDevice = sdkLib.Get<sdk::OpenDeviceFn>("OpenDevice");
    auto send = sdkLib.Get<sdk::SendAPDUCmdFn>("SendAPDUCmd");
    auto receive = sdkLib.Get<sdk::GetAPDUCmdRespFn>("GetAPDUCmdResp");
    ASSERT_TRUE(openDevice && send && receive);

    simtest::ChangeChip("k1", [](Chip& c) { c.SetFixedChallenge(Bytes("1122334455667788")); });
    const std::int32_t h = reader_.openByPath("KVX", "simtoken/k1");
    std::vector<std::uint8_t> data;
    ASSERT_EQ(Send(h, Bytes("00 84 00 00 08"), &data), 0x9000);
    // The SDK sends the authentication that answers the reader's challenge.
    void* sdkHandle = nullptr;
    ASSERT_EQ(openDevice(&sdkHandle), 0);
    std::uint8_t frame[kApduFrameSize] = {0, 13, 0};
    const std::vector<std::uint8_t> auth = Bytes("00 82 00 00 08 B4 CC 3F D9 D8 D9 52 14");
    std::memcpy(frame + 3, auth.data(), auth.size());
    ASSERT_EQ(send(sdkHandle, frame, kApduFrameSize), 0);
    ASSERT_EQ(receive(sdkHandle, frame, kApduFrameSize), 0);
    EXPECT_EQ(frame[1], 2);
    EXPECT_EQ(frame[3], 0x90);
    EXPECT_EQ(frame[4], 0x00);
}

}  // namespace
