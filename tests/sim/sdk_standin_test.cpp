// The SDK stand-in, loaded by name as the query library loads it and driven end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/environment.h"
#include "sim/sdk_api.h"
#include "token_fixture.h"

namespace {

using namespace sim;
using simtest::Bytes;

constexpr char kPin[] = "w5tbq9xn0rdk3hvm7pjf2ysg8ucz4lae";

// The 15 entries, bound as a host binds them.
struct Sdk {
    explicit Sdk(const simtest::Library& lib)
        : checkDevice(lib.Get<sdk::CheckDeviceFn>("CheckDevice")),
          openDevice(lib.Get<sdk::OpenDeviceFn>("OpenDevice")),
          closeDevice(lib.Get<sdk::CloseDeviceFn>("CloseDevice")),
          getFlashInfo(lib.Get<sdk::GetFlashInfoFn>("GetFlashInfo")),
          setFlashInfo(lib.Get<sdk::SetFlashInfoFn>("SetFlashInfo")),
          verifyPin(lib.Get<sdk::VerifyHideDiskPinFn>("VerifyHideDiskPin")),
          changePin(lib.Get<sdk::ChangeHideDiskPinFn>("ChangeHideDiskPin")),
          resetHideDisk(lib.Get<sdk::ResetHideDiskFn>("ResetHideDisk")),
          isVerified(lib.Get<sdk::IsHideDiskVerifiedFn>("IsHideDiskVerified")),
          read(lib.Get<sdk::ReadHideDiskFn>("ReadHideDisk")),
          write(lib.Get<sdk::WriteHideDiskFn>("WriteHideDisk")),
          wipe(lib.Get<sdk::WipeHideDiskFn>("WipeHideDisk")),
          send(lib.Get<sdk::SendAPDUCmdFn>("SendAPDUCmd")),
          receive(lib.Get<sdk::GetAPDUCmdRespFn>("GetAPDUCmdResp")),
          setWP(lib.Get<sdk::SetWPFn>("SetWP")) {}
    bool complete() const {
        return checkDevice && openDevice && closeDevice && getFlashInfo && setFlashInfo &&
               verifyPin && changePin && resetHideDisk && isVerified && read && write && wipe &&
               send && receive && setWP;
    }
    sdk::CheckDeviceFn checkDevice;
    sdk::OpenDeviceFn openDevice;
    sdk::CloseDeviceFn closeDevice;
    sdk::GetFlashInfoFn getFlashInfo;
    sdk::SetFlashInfoFn setFlashInfo;
    sdk::VerifyHideDiskPinFn verifyPin;
    sdk::ChangeHideDiskPinFn changePin;
    sdk::ResetHideDiskFn resetHideDisk;
    sdk::IsHideDiskVerifiedFn isVerified;
    sdk::ReadHideDiskFn read;
    sdk::WriteHideDiskFn write;
    sdk::WipeHideDiskFn wipe;
    sdk::SendAPDUCmdFn send;
    sdk::GetAPDUCmdRespFn receive;
    sdk::SetWPFn setWP;
};

class SdkStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.loaded());
        ASSERT_TRUE(sdk_.complete());
    }

    void* Open() {
        void* h = nullptr;
        EXPECT_EQ(sdk_.openDevice(&h), sdkresult::kOk);
        return h;
    }
    void* OpenUnlocked() {
        void* h = Open();
        std::uint8_t retries = 10;
        EXPECT_EQ(sdk_.verifyPin(h, kPin, 32, &retries), sdkresult::kOk);
        return h;
    }

    // One APDU through the frames, as the query library's reader builds them; the response frame's
    // APDU part (data and status word), or the failing step's result.
    std::int32_t Exchange(void* h, const std::vector<std::uint8_t>& apdu,
                          std::vector<std::uint8_t>* reply, std::uint16_t frameLength = 0) {
        std::uint8_t request[kApduFrameSize] = {};
        const std::uint16_t n = frameLength ? frameLength : static_cast<std::uint16_t>(apdu.size());
        request[1] = static_cast<std::uint8_t>(n);
        request[2] = static_cast<std::uint8_t>(n >> 8);
        std::memcpy(request + 3, apdu.data(), apdu.size());
        std::int32_t rc = sdk_.send(h, request, kApduFrameSize);
        if (rc) return rc;
        std::uint8_t response[kApduFrameSize] = {};
        rc = sdk_.receive(h, response, kApduFrameSize);
        if (rc) return rc;
        const std::size_t len = response[1] | response[2] << 8;
        reply->assign(response + 3, response + 3 + len);
        return 0;
    }

    simtest::TempStore store_;
    simtest::Library lib_{"Brantholm2_SDK.dll"};
    Sdk sdk_{lib_};
};

TEST_F(SdkStandIn, PresenceFollowsTheStoreAndThePlug) {
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kNoDevice);
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(sdk_.openDevice(&h), sdkresult::kNoDevice);
    EXPECT_EQ(h, nullptr);
    simtest::CreateToken("a");
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kOk);
    void* open = Open();
    simtest::ChangeToken("a", [](Token& t) { t.info().connected = false; });
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kNoDevice);
    std::uint8_t retries = 0;
    EXPECT_EQ(sdk_.verifyPin(open, kPin, 32, &retries), sdkresult::kNoDevice);
    // Plugged in again: the old handle stays dead, a new open works.
    simtest::ChangeToken("a", [](Token& t) {
        t.info().connected = true;
        ++t.info().plugCount;
    });
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kOk);
    EXPECT_EQ(sdk_.verifyPin(open, kPin, 32, &retries), sdkresult::kNoDevice);
    void* again = Open();
    EXPECT_EQ(sdk_.verifyPin(again, kPin, 32, &retries), sdkresult::kOk);
}

TEST_F(SdkStandIn, HandlesAreSmallDistinctAndCloseOnce) {
    simtest::CreateToken("a");
    void* h1 = Open();
    void* h2 = Open();
    const auto v1 = reinterpret_cast<std::uintptr_t>(h1), v2 = reinterpret_cast<std::uintptr_t>(h2);
    EXPECT_NE(v1, 0u);
    EXPECT_NE(v2, 0u);
    EXPECT_NE(v1, v2);
    EXPECT_LE(v1, 0x7FFFu);
    EXPECT_LE(v2, 0x7FFFu);
    EXPECT_EQ(sdk_.closeDevice(h1), sdkresult::kOk);
    EXPECT_EQ(sdk_.closeDevice(h1), sdkresult::kBadHandle);
    std::uint8_t buf[512];
    EXPECT_EQ(sdk_.read(h1, 0, 1, buf), sdkresult::kBadHandle);
    EXPECT_EQ(sdk_.setWP(nullptr, 1), sdkresult::kBadHandle);
    EXPECT_EQ(sdk_.closeDevice(h2), sdkresult::kOk);
}

TEST_F(SdkStandIn, SectorsNeedTheHiddenAreaPinPerHandle) {
    simtest::CreateToken("a");
    void* h = Open();
    void* other = Open();
    std::uint8_t sector[512] = {1, 2, 3};
    EXPECT_EQ(sdk_.read(h, 4, 1, sector), sdkresult::kLocked);
    EXPECT_EQ(sdk_.write(h, 4, 1, sector), sdkresult::kLocked);
    EXPECT_EQ(sdk_.isVerified(h, 0), sdkresult::kLocked);

    std::uint8_t retries = 10;
    EXPECT_EQ(sdk_.verifyPin(h, "wrong", 5, &retries), sdkresult::kPinRefused);
    EXPECT_EQ(retries, 9);
    EXPECT_EQ(sdk_.verifyPin(h, kPin, 31, &retries), sdkresult::kPinRefused);  // a prefix is wrong
    EXPECT_EQ(retries, 8);
    EXPECT_EQ(sdk_.verifyPin(h, kPin, 32, &retries), sdkresult::kOk);
    EXPECT_EQ(retries, 10);
    EXPECT_EQ(sdk_.isVerified(h, 0), sdkresult::kOk);
    EXPECT_EQ(sdk_.write(h, 4, 1, sector), sdkresult::kOk);
    // The other handle is still locked; ResetHideDisk locks this one again.
    EXPECT_EQ(sdk_.read(other, 4, 1, sector), sdkresult::kLocked);
    EXPECT_EQ(sdk_.resetHideDisk(h), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(h, 4, 1, sector), sdkresult::kLocked);
}

TEST_F(SdkStandIn, HiddenAreaPinBlocksAfterItsTries) {
    simtest::CreateToken("a");
    void* h = Open();
    std::uint8_t retries = 0;
    for (int left = 9; left >= 0; --left) {
        EXPECT_EQ(sdk_.verifyPin(h, "x", 1, &retries), sdkresult::kPinRefused);
        EXPECT_EQ(retries, left);
    }
    EXPECT_EQ(sdk_.verifyPin(h, kPin, 32, &retries), sdkresult::kPinBlocked);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(simtest::ReadInfo("a").hiddenRetries, 0);
}

TEST_F(SdkStandIn, PinRefusedKnobAndPinChange) {
    simtest::CreateToken("a");
    void* h = Open();
    std::uint8_t retries = 0;
    simtest::ChangeToken("a", [](Token& t) { t.info().hiddenPinRefused = true; });
    EXPECT_EQ(sdk_.verifyPin(h, kPin, 32, &retries), sdkresult::kPinRefused);
    EXPECT_EQ(retries, 10);  // the knob refuses without counting
    simtest::ChangeToken("a", [](Token& t) { t.info().hiddenPinRefused = false; });
    EXPECT_EQ(sdk_.changePin(h, "bad", 3, "newpin", 6), sdkresult::kPinRefused);
    EXPECT_EQ(sdk_.changePin(h, kPin, 32, "", 0), sdkresult::kBadArgument);
    EXPECT_EQ(sdk_.changePin(h, kPin, 32, "newpin", 6), sdkresult::kOk);
    EXPECT_EQ(sdk_.verifyPin(h, kPin, 32, &retries), sdkresult::kPinRefused);
    EXPECT_EQ(sdk_.verifyPin(h, "newpin", 6, &retries), sdkresult::kOk);
    EXPECT_EQ(retries, 10);
}

TEST_F(SdkStandIn, SectorsAreSparseBoundedAndPersistent) {
    simtest::TokenOptions options;
    simtest::CreateToken("a", options);
    options.sectorCount = 2000;
    simtest::CreateToken("small", options);
    void* h = OpenUnlocked();
    std::vector<std::uint8_t> out(3 * 512, 0xEE), in(2 * 512);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // The map's far end is there and unwritten sectors read as zeros.
    EXPECT_EQ(sdk_.read(h, 1224097, 3, out.data()), sdkresult::kOk);
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0));
    EXPECT_EQ(sdk_.write(h, 1224098, 2, in.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(h, 1224097, 3, out.data()), sdkresult::kOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 512),
              std::vector<std::uint8_t>(512, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 512, out.end()), in);
    EXPECT_EQ(sdk_.read(h, 1224099, 2, out.data()), sdkresult::kOutOfRange);
    EXPECT_EQ(sdk_.write(h, 1224100, 1, in.data()), sdkresult::kOutOfRange);
    EXPECT_EQ(sdk_.read(h, -1, 1, out.data()), sdkresult::kBadArgument);
    EXPECT_EQ(sdk_.read(h, 0, 0, out.data()), sdkresult::kBadArgument);
    EXPECT_EQ(sdk_.read(h, 0, 1, nullptr), sdkresult::kBadArgument);

    // Wiping zeroes a range; a sector across a chunk border keeps its neighbours.
    EXPECT_EQ(sdk_.write(h, 63, 2, in.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.wipe(h, 64, 1), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(h, 63, 2, out.data()), sdkresult::kOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 512),
              std::vector<std::uint8_t>(in.begin(), in.begin() + 512));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 512, out.begin() + 1024),
              std::vector<std::uint8_t>(512, 0));

    // A configured size bounds reads and writes.
    platform::SetEnvironmentText("SIMTOKEN_SELECT", "small");
    void* s = OpenUnlocked();
    EXPECT_EQ(sdk_.read(s, 1999, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(s, 1999, 2, out.data()), sdkresult::kOutOfRange);
}

TEST_F(SdkStandIn, StateOutlivesTheLibrary) {
    simtest::CreateToken("a");
    std::vector<std::uint8_t> in(512, 0x5A), out(512);
    void* h = OpenUnlocked();
    EXPECT_EQ(sdk_.write(h, 1000, 1, in.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.setWP(h, 1), sdkresult::kOk);
    {
        // A second binding in the same process, freed again, as each presence test does.
        simtest::Library other("Brantholm2_SDK.dll");
        Sdk second(other);
        ASSERT_TRUE(second.complete());
        EXPECT_EQ(second.checkDevice(), sdkresult::kOk);
    }
    void* h2 = OpenUnlocked();
    EXPECT_EQ(sdk_.read(h2, 1000, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(out, in);
    EXPECT_EQ(simtest::ReadInfo("a").writeProtect, 1);
    // Write protection belongs to the public disk: the hidden area stays writable.
    EXPECT_EQ(sdk_.write(h2, 1001, 1, in.data()), sdkresult::kOk);
}

TEST_F(SdkStandIn, SelectedTokenIsServed) {
    simtest::CreateToken("a");
    simtest::TokenOptions options;
    options.serial[7] = 0x99;
    simtest::CreateToken("b", options);
    platform::SetEnvironmentText("SIMTOKEN_SELECT", "b");
    void* h = OpenUnlocked();
    std::vector<std::uint8_t> in(512, 0xB0);
    EXPECT_EQ(sdk_.write(h, 10, 1, in.data()), sdkresult::kOk);
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(Exchange(h, {0x20, 0x00}, &reply), 0);
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(reply[12], 0x99);  // serial in bytes 5 to 12 of the answer to reset
    platform::SetEnvironmentText("SIMTOKEN_SELECT", "missing");
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kNoDevice);
}

TEST_F(SdkStandIn, ApduFramesCarryTheChipsReplies) {
    simtest::TokenOptions options;
    simtest::CreateToken("a", options);
    void* h = Open();
    std::vector<std::uint8_t> reply;
    // The probe: byte 1 tells the model.
    ASSERT_EQ(Exchange(h, Bytes("BF C8 00 00 09"), &reply), 0);
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[1], 0x40);
    EXPECT_EQ(reply[9], 0x90);
    EXPECT_EQ(reply[10], 0x00);

    // The reset request, of any length, answers the ATR with the serial at bytes 5 to 12.
    ASSERT_EQ(Exchange(h, Bytes("20 00 FF FF"), &reply), 0);
    ASSERT_GE(reply.size(), 2u + 13u);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 5, reply.begin() + 13),
              std::vector<std::uint8_t>(options.serial, options.serial + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.end() - 2, reply.end()), Bytes("9000"));
    EXPECT_GE(reply[1] & 0x0F, 12);  // at least 12 historical bytes

    // A response is fetched once.
    std::uint8_t frame[kApduFrameSize];
    EXPECT_EQ(sdk_.receive(h, frame, kApduFrameSize), sdkresult::kNoResponse);
}

TEST_F(SdkStandIn, MalformedFramesAreRefused) {
    simtest::CreateToken("a");
    void* h = Open();
    std::uint8_t frame[kApduFrameSize] = {0, 5, 0, 0xBF, 0xC8, 0, 0, 9};
    frame[0] = 1;
    EXPECT_EQ(sdk_.send(h, frame, kApduFrameSize), sdkresult::kBadFrame);
    frame[0] = 0;
    frame[1] = 0;
    EXPECT_EQ(sdk_.send(h, frame, kApduFrameSize), sdkresult::kBadFrame);
    frame[1] = 0xFE;  // 1022 bytes do not fit after the head
    frame[2] = 0x03;
    EXPECT_EQ(sdk_.send(h, frame, kApduFrameSize), sdkresult::kBadFrame);
    frame[1] = 5;
    frame[2] = 0;
    EXPECT_EQ(sdk_.send(h, frame, 7), sdkresult::kBadFrame);
    EXPECT_EQ(sdk_.send(h, nullptr, kApduFrameSize), sdkresult::kBadArgument);
    EXPECT_EQ(sdk_.send(h, frame, kApduFrameSize), sdkresult::kOk);
    // A frame too small for the response keeps it for a second try.
    std::uint8_t small[8];
    EXPECT_EQ(sdk_.receive(h, small, sizeof small), sdkresult::kFrameTooSmall);
    std::uint8_t response[kApduFrameSize];
    EXPECT_EQ(sdk_.receive(h, response, kApduFrameSize), sdkresult::kOk);
    EXPECT_EQ(response[1], 11);
}

TEST_F(SdkStandIn, RepliesSplitIntoGetResponse) {
    simtest::CreateToken("a");
    void* h = Open();
    std::vector<std::uint8_t> whole, reply;
    ASSERT_EQ(Exchange(h, Bytes("BF C8 00 00 09"), &whole), 0);

    simtest::ChangeToken("a", [](Token& t) { t.info().splitDepth = 1; });
    ASSERT_EQ(Exchange(h, Bytes("BF C8 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, Bytes("61 09"));
    ASSERT_EQ(Exchange(h, Bytes("00 C0 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, whole);
    // Nothing left: GET RESPONSE is refused.
    ASSERT_EQ(Exchange(h, Bytes("00 C0 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, Bytes("69 85"));

    // A chain of bare 61xx, then a short Le that leaves the rest.
    simtest::ChangeToken("a", [](Token& t) { t.info().splitDepth = 2; });
    ASSERT_EQ(Exchange(h, Bytes("BF C8 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, Bytes("61 09"));
    ASSERT_EQ(Exchange(h, Bytes("00 C0 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, Bytes("61 09"));
    ASSERT_EQ(Exchange(h, Bytes("00 C0 00 00 04"), &reply), 0);
    std::vector<std::uint8_t> expected(whole.begin(), whole.begin() + 4);
    expected.push_back(0x61);
    expected.push_back(0x05);
    EXPECT_EQ(reply, expected);
    ASSERT_EQ(Exchange(h, Bytes("00 C0 00 00 05"), &reply), 0);
    EXPECT_EQ(reply, std::vector<std::uint8_t>(whole.begin() + 4, whole.end()));

    // A reply without data is never split.
    ASSERT_EQ(Exchange(h, Bytes("00 A4 00 00 02 3F 00"), &reply), 0);
    EXPECT_EQ(reply.size(), 2u);
    EXPECT_NE(reply[0], 0x61);
}

TEST_F(SdkStandIn, ChipFaultKnobsReachTheFrames) {
    simtest::CreateToken("a");
    void* h = Open();
    std::vector<std::uint8_t> reply;
    simtest::ChangeChip("a", [](Chip& c) {
        c.SetResetFault(0x6F00);
        c.commandFaults().push_back({{0xBF, 0xC8}, 0x6A82});
    });
    ASSERT_EQ(Exchange(h, Bytes("20 00"), &reply), 0);
    EXPECT_EQ(reply, Bytes("6F 00"));
    ASSERT_EQ(Exchange(h, Bytes("BF C8 00 00 09"), &reply), 0);
    EXPECT_EQ(reply, Bytes("6A 82"));
}

TEST_F(SdkStandIn, SectorFaultKnobsFailFromTheirSector) {
    simtest::CreateToken("a");
    void* h = OpenUnlocked();
    std::vector<std::uint8_t> in(2 * 512, 0x33), out(2 * 512, 0xEE);
    EXPECT_EQ(sdk_.write(h, 20, 2, in.data()), sdkresult::kOk);
    std::vector<std::uint8_t> fresh(2 * 512, 0x44);
    simtest::ChangeToken("a", [](Token& t) {
        t.info().readFailFrom = 21;
        t.info().writeFailFrom = 21;
    });
    // The sector before the faulty one is still written (read), the faulty one is not.
    EXPECT_EQ(sdk_.write(h, 20, 2, fresh.data()), sdkresult::kSectorFault);
    EXPECT_EQ(sdk_.read(h, 20, 2, out.data()), sdkresult::kSectorFault);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 512),
              std::vector<std::uint8_t>(512, 0x44));
    EXPECT_EQ(sdk_.read(h, 21, 1, out.data()), sdkresult::kSectorFault);
    EXPECT_EQ(sdk_.read(h, 19, 2, out.data()), sdkresult::kOk);
    simtest::ChangeToken("a", [](Token& t) { t.info().readFailFrom = -1; });
    EXPECT_EQ(sdk_.read(h, 21, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 512),
              std::vector<std::uint8_t>(512, 0x33));
}

// The fail-call knob counts every call that reaches the token and gives the one it names its
// fault: refused (not carried out), carried out with its answer lost, or the token pulled.
TEST_F(SdkStandIn, FailCallKnobFaultsTheNamedCall) {
    simtest::CreateToken("a");
    void* h = OpenUnlocked();
    const std::vector<std::uint8_t> old(512, 0x11), fresh(512, 0x22);
    std::vector<std::uint8_t> out(512);
    ASSERT_EQ(sdk_.write(h, 7, 1, old.data()), sdkresult::kOk);
    auto arm = [](std::int64_t call, CallFault fault) {
        simtest::ChangeToken("a", [&](Token& t) {
            t.info().failCall = call;
            t.info().callFault = fault;
            t.info().callCount = 0;
        });
    };
    auto stored = [&] {
        std::vector<std::uint8_t> sector(512);
        simtest::ChangeToken("a", [&](Token& t) {
            EXPECT_EQ(t.ReadSectors(7, 1, sector.data()), StoreStatus::kOk);
        });
        return sector;
    };

    // Counting only: the calls run, null pointers are refused before they count.
    arm(0, CallFault::kRefuse);
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(h, 7, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.read(h, 7, 1, nullptr), sdkresult::kBadArgument);
    EXPECT_EQ(sdk_.setWP(h, 1), sdkresult::kOk);
    EXPECT_EQ(simtest::ReadInfo("a").callCount, 3u);

    // Refused: call 2 is not carried out, calls 1 and 3 are.
    arm(2, CallFault::kRefuse);
    EXPECT_EQ(sdk_.read(h, 7, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.write(h, 7, 1, fresh.data()), sdkresult::kFailedCall);
    EXPECT_EQ(stored(), old);
    EXPECT_EQ(sdk_.write(h, 7, 1, fresh.data()), sdkresult::kOk);
    EXPECT_EQ(stored(), fresh);

    // Answer lost: written, yet answered as failed.
    ASSERT_EQ(sdk_.write(h, 7, 1, old.data()), sdkresult::kOk);
    arm(1, CallFault::kLoseAnswer);
    EXPECT_EQ(sdk_.write(h, 7, 1, fresh.data()), sdkresult::kFailedCall);
    EXPECT_EQ(stored(), fresh);
    // An APDU whose sending lost its answer was carried out: its response waits.
    arm(1, CallFault::kLoseAnswer);
    std::uint8_t request[kApduFrameSize] = {0, 5, 0, 0xBF, 0xC8, 0x00, 0x00, 0x09};
    EXPECT_EQ(sdk_.send(h, request, kApduFrameSize), sdkresult::kFailedCall);
    std::uint8_t response[kApduFrameSize] = {};
    EXPECT_EQ(sdk_.receive(h, response, kApduFrameSize), sdkresult::kOk);
    EXPECT_EQ(response[1], 11);
    // An open whose answer was lost writes no handle.
    arm(1, CallFault::kLoseAnswer);
    void* lost = reinterpret_cast<void*>(1);
    EXPECT_EQ(sdk_.openDevice(&lost), sdkresult::kFailedCall);
    EXPECT_EQ(lost, nullptr);
    // A refused close keeps the handle open, one with its answer lost closes it.
    void* other = Open();
    arm(1, CallFault::kRefuse);
    EXPECT_EQ(sdk_.closeDevice(other), sdkresult::kFailedCall);
    arm(1, CallFault::kLoseAnswer);
    EXPECT_EQ(sdk_.closeDevice(other), sdkresult::kFailedCall);
    EXPECT_EQ(sdk_.closeDevice(other), sdkresult::kBadHandle);

    // Pulled at call 2: it and every later call find the token gone; the close still works.
    arm(2, CallFault::kPull);
    EXPECT_EQ(sdk_.read(h, 7, 1, out.data()), sdkresult::kOk);
    EXPECT_EQ(sdk_.write(h, 7, 1, old.data()), sdkresult::kNoDevice);
    EXPECT_EQ(stored(), fresh);
    EXPECT_EQ(sdk_.checkDevice(), sdkresult::kNoDevice);
    EXPECT_EQ(sdk_.read(h, 7, 1, out.data()), sdkresult::kNoDevice);
    EXPECT_FALSE(simtest::ReadInfo("a").connected);
    EXPECT_EQ(sdk_.closeDevice(h), sdkresult::kOk);
}

}  // namespace
