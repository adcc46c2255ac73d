// The simtoken tool, run as a child process next to the stand-ins loaded in this one: both see
// the same token.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/environment.h"
#include "sim/chip_keys.h"
#include "sim/sdk_api.h"
#include "token_fixture.h"

namespace {

using namespace sim;
using simtest::Bytes;
using simtest::RunTool;

constexpr char kPin[] = "w5tbq9xn0rdk3hvm7pjf2ysg8ucz4lae";

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return data;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

class TokenTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.loaded());
        ASSERT_TRUE(open_ && verify_ && read_ && write_ && send_ && receive_ && check_);
    }
    void* OpenUnlocked() {
        void* h = nullptr;
        EXPECT_EQ(open_(&h), 0);
        std::uint8_t retries = 10;
        EXPECT_EQ(verify_(h, kPin, 32, &retries), 0);
        return h;
    }
    std::vector<std::uint8_t> Exchange(void* h, const std::vector<std::uint8_t>& apdu) {
        std::uint8_t frame[kApduFrameSize] = {0, static_cast<std::uint8_t>(apdu.size()), 0};
        std::memcpy(frame + 3, apdu.data(), apdu.size());
        EXPECT_EQ(send_(h, frame, kApduFrameSize), 0);
        EXPECT_EQ(receive_(h, frame, kApduFrameSize), 0);
        return std::vector<std::uint8_t>(frame + 3, frame + 3 + (frame[1] | frame[2] << 8));
    }

    simtest::TempStore store_;
    simtest::Library lib_{"Brantholm2_SDK.dll"};
    sdk::CheckDeviceFn check_ = lib_.Get<sdk::CheckDeviceFn>("CheckDevice");
    sdk::OpenDeviceFn open_ = lib_.Get<sdk::OpenDeviceFn>("OpenDevice");
    sdk::VerifyHideDiskPinFn verify_ = lib_.Get<sdk::VerifyHideDiskPinFn>("VerifyHideDiskPin");
    sdk::ReadHideDiskFn read_ = lib_.Get<sdk::ReadHideDiskFn>("ReadHideDisk");
    sdk::WriteHideDiskFn write_ = lib_.Get<sdk::WriteHideDiskFn>("WriteHideDisk");
    sdk::SendAPDUCmdFn send_ = lib_.Get<sdk::SendAPDUCmdFn>("SendAPDUCmd");
    sdk::GetAPDUCmdRespFn receive_ = lib_.Get<sdk::GetAPDUCmdRespFn>("GetAPDUCmdResp");
};

TEST_F(TokenTool, PreparesTheKeyInformationRecordAtSector4) {
    ASSERT_EQ(RunTool({"create", "t"}), 0);
    ASSERT_EQ(RunTool({"prepare", "t", "--max-inv-count", "300", "--inv-count", "7",
                       "--last-inv-date", "20260102030405", "--pubkey-flag", "Y"}),
              0);
    void* h = OpenUnlocked();
    std::uint8_t sector[512];
    ASSERT_EQ(read_(h, 4, 1, sector), 0);
    // A 72-byte record: its length, the fields at their offsets, zeros after.
    std::vector<std::uint8_t> expected(512, 0);
    expected[0] = 72;
    expected[4 + 0] = 1;      // version
    expected[4 + 1] = 'Y';    // public key stored
    expected[4 + 8] = 7;      // invCount
    expected[4 + 16] = 0x2C;  // maxInvCount 300
    expected[4 + 17] = 0x01;
    std::memcpy(&expected[4 + 54], "20260102030405", 14);
    EXPECT_EQ(std::vector<std::uint8_t>(sector, sector + 512), expected);
    // The readable state tells the record's fields and never a PIN.
    const std::string shown = store_.ScratchFile("show.txt");
    ASSERT_EQ(RunTool({"show", "t"}, shown), 0);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(shown);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("max invoices 300"), std::string::npos) << text;
    EXPECT_NE(text.find("last invoice '20260102030405'"), std::string::npos) << text;
    EXPECT_NE(text.find("chip model 100"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPin), std::string::npos) << text;
    const std::string listed = store_.ScratchFile("list.txt");
    ASSERT_EQ(RunTool({"list"}, listed), 0);
    const std::vector<std::uint8_t> list = ReadFileBytes(listed);
    EXPECT_EQ(std::string(list.begin(), list.end()).compare(0, 2, "t "), 0);
}

TEST_F(TokenTool, TwoProcessesSeeEachOthersWrites) {
    ASSERT_EQ(RunTool({"create", "t", "--model", "200"}), 0);
    void* h = OpenUnlocked();
    std::vector<std::uint8_t> mine(512);
    for (std::size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(write_(h, 1000, 1, mine.data()), 0);
    const std::string out = store_.ScratchFile("out.bin");
    ASSERT_EQ(RunTool({"read", "t", "1000", "1", "--file", out}), 0);
    EXPECT_EQ(ReadFileBytes(out), mine);

    const std::vector<std::uint8_t> theirs(700, 0xA7);
    const std::string in = store_.ScratchFile("in.bin");
    WriteFileBytes(in, theirs);
    ASSERT_EQ(RunTool({"write", "t", "1224098", "--file", in}), 0);
    std::vector<std::uint8_t> back(1024);
    ASSERT_EQ(read_(h, 1224098, 2, back.data()), 0);
    std::vector<std::uint8_t> expected = theirs;
    expected.resize(1024, 0);
    EXPECT_EQ(back, expected);

    // The other process's knob reaches this one's next exchange; unplugging too.
    ASSERT_EQ(RunTool({"knob", "t", "split=1"}), 0);
    EXPECT_EQ(Exchange(h, Bytes("BF C8 00 00 09")), Bytes("61 09"));
    ASSERT_EQ(RunTool({"unplug", "t"}), 0);
    EXPECT_NE(check_(), 0);
    ASSERT_EQ(RunTool({"plug", "t"}), 0);
    EXPECT_EQ(check_(), 0);
    std::uint8_t retries = 0;
    EXPECT_EQ(verify_(h, kPin, 32, &retries), sdkresult::kNoDevice);  // the old handle died
}

TEST_F(TokenTool, Model100ChipCarriesTheDerivedTransferKey) {
    ASSERT_EQ(RunTool({"create", "t", "--serial", "0102030405060708", "--state", "1"}), 0);
    ASSERT_EQ(RunTool({"knob", "t", "fixed-challenge=1122334455667788"}), 0);
    CardKeyMaterial material;
    std::string keys;
    ASSERT_TRUE(platform::GetEnvironmentText("TOKEN_SETTINGS", &keys));
    ASSERT_TRUE(LoadCardKeyMaterial(keys, &material));
    const std::uint8_t serial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t key[8], cryptogram[8];
    DeriveCardKey(material, material.wrappedTransferMaster, serial, key);
    const std::vector<std::uint8_t> challenge = Bytes("1122334455667788");
    DesEncryptBlock(key, challenge.data(), cryptogram);

    void* h = OpenUnlocked();
    EXPECT_EQ(Exchange(h, Bytes("00 84 00 00 08")), Bytes("11 22 33 44 55 66 77 88 90 00"));
    std::vector<std::uint8_t> auth = Bytes("00 82 00 00 08");
    auth.insert(auth.end(), cryptogram, cryptogram + 8);
    EXPECT_EQ(Exchange(h, auth), Bytes("90 00"));
}

TEST_F(TokenTool, RefusesWhatItCannotDo) {
    EXPECT_NE(RunTool({"show", "none"}), 0);
    EXPECT_NE(RunTool({"create", "bad/name"}), 0);
    EXPECT_NE(RunTool({"create", "t", "--model", "150"}), 0);
    EXPECT_NE(RunTool({"create", "t", "--model", "100", "--state", "2"}), 0);
    EXPECT_NE(RunTool({"create", "t", "--device-type", "100"}), 0);
    platform::SetEnvironmentText("TOKEN_SETTINGS", nullptr);
    EXPECT_NE(RunTool({"create", "t"}), 0);  // a model-100 chip needs card key material
    EXPECT_EQ(RunTool({"create", "t", "--no-transfer-key"}), 0);
    EXPECT_NE(RunTool({"create", "t", "--model", "200"}), 0);  // exists
    EXPECT_NE(RunTool({"knob", "t", "split=x"}), 0);
    EXPECT_NE(RunTool({"prepare", "t", "--max-inv-count", "255751"}), 0);
    EXPECT_NE(RunTool({"read", "t", "1224100"}), 0);
    EXPECT_EQ(RunTool({"delete", "t"}), 0);
    EXPECT_NE(RunTool({"delete", "t"}), 0);
    EXPECT_NE(check_(), 0);
}

TEST_F(TokenTool, HiddenAreaKnobsAndSettings) {
    ASSERT_EQ(RunTool({"create", "t", "--model", "200", "--hidden-pin", "abc123",
                       "--hidden-retries", "3", "--sectors", "5000"}),
              0);
    void* h = nullptr;
    ASSERT_EQ(open_(&h), 0);
    std::uint8_t retries = 0;
    EXPECT_EQ(verify_(h, kPin, 32, &retries), sdkresult::kPinRefused);
    EXPECT_EQ(retries, 2);
    ASSERT_EQ(RunTool({"knob", "t", "hidden-pin-refused=1"}), 0);
    EXPECT_EQ(verify_(h, "abc123", 6, &retries), sdkresult::kPinRefused);
    ASSERT_EQ(RunTool({"knob", "t", "clear", "write-fail-from=4999"}), 0);
    EXPECT_EQ(verify_(h, "abc123", 6, &retries), 0);
    EXPECT_EQ(retries, 3);
    std::vector<std::uint8_t> data(1024, 1);
    EXPECT_EQ(write_(h, 4998, 2, data.data()), sdkresult::kSectorFault);
    EXPECT_EQ(write_(h, 5000, 1, data.data()), sdkresult::kOutOfRange);

    // The fail-call knob: its setting starts the count again; "count" only counts.
    ASSERT_EQ(RunTool({"knob", "t", "write-fail-from=off", "fail-call=2:lose"}), 0);
    sim::TokenInfo info = simtest::ReadInfo("t");
    EXPECT_EQ(info.failCall, 2);
    EXPECT_EQ(info.callFault, sim::CallFault::kLoseAnswer);
    EXPECT_EQ(write_(h, 10, 1, data.data()), 0);
    EXPECT_EQ(write_(h, 10, 1, data.data()), sdkresult::kFailedCall);
    EXPECT_EQ(simtest::ReadInfo("t").callCount, 2u);
    const std::string shown = store_.ScratchFile("show-fail-call.txt");
    ASSERT_EQ(RunTool({"show", "t"}, shown), 0);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(shown);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("fail-call=2:lose (2 calls counted)"), std::string::npos) << text;
    ASSERT_EQ(RunTool({"knob", "t", "fail-call=1:pull"}), 0);
    EXPECT_EQ(simtest::ReadInfo("t").callCount, 0u);
    EXPECT_EQ(simtest::ReadInfo("t").callFault, sim::CallFault::kPull);
    ASSERT_EQ(RunTool({"knob", "t", "fail-call=count"}), 0);
    EXPECT_EQ(write_(h, 10, 1, data.data()), 0);
    EXPECT_EQ(simtest::ReadInfo("t").callCount, 1u);
    ASSERT_EQ(RunTool({"knob", "t", "clear"}), 0);
    EXPECT_EQ(simtest::ReadInfo("t").failCall, -1);
    for (const char* bad :
         {"fail-call=0:refuse", "fail-call=3", "fail-call=3:drop", "fail-call=x:lose"})
        EXPECT_NE(RunTool({"knob", "t", bad}), 0) << bad;
}

}  // namespace
