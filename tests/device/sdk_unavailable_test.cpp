// A token SDK that is absent, or present without one of its entries, reads as no token and leaves
// the readers answering UKEY_ERR_NO_SDK without calling into the library.
#include <gtest/gtest.h>

#include "device/ukey_device.h"
#include "device/ukey_reader.h"
#include "device/ukey_result.h"
#include "platform/dynlib.h"

namespace {

// Built twice: beside no SDK library at all, and beside one that lacks "SetWP".
constexpr bool kSdkFilePresent = SDK_FILE_PRESENT;

// Calls that reached the library, when it is the recording stand-in.
int SdkCalls() {
    platform::LibraryHandle lib = platform::LoadLibraryByName(kUKeySdkDllName);
    if (!lib) return 0;
    auto count = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(lib, "FakeSdkCallCount"));
    const int calls = count ? count() : -1;
    platform::FreeLibraryHandle(lib);
    return calls;
}

TEST(SdkUnavailable, TheLibraryIsWhatThisBuildExpects) {
    platform::LibraryHandle lib = platform::LoadLibraryByName(kUKeySdkDllName);
    if (!kSdkFilePresent) {
        EXPECT_EQ(nullptr, lib);
        return;
    }
    ASSERT_NE(nullptr, lib);
    EXPECT_NE(nullptr, platform::FindLibrarySymbol(lib, "CheckDevice"));
    EXPECT_EQ(nullptr, platform::FindLibrarySymbol(lib, "SetWP"));
    platform::FreeLibraryHandle(lib);
}

TEST(SdkUnavailable, ReaderAnswersNoSdkAndCallsNothing) {
    CQORUKeyReader reader;
    int present = 5;
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.CheckDevice(&present));
    EXPECT_EQ(5, present);
    UKeyHandle handle = nullptr;
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.Open(&handle));
    unsigned char buf[512] = {0x20, 0x00};
    unsigned len = sizeof(buf);
    unsigned short sw = 0;
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.TransmitApdu(buf, 2, buf, &len, &sw));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.ReadRecord(4, buf, &len));
    EXPECT_EQ(UKEY_ERR_NO_SDK, reader.ReadSectors(4, 1, buf));
    int size = 0;
    EXPECT_EQ(0, reader.GetSectorSize(&size));
    EXPECT_EQ(512, size);
    EXPECT_EQ(2, reader.GetReaderType());
    EXPECT_EQ(0, SdkCalls());
}

TEST(SdkUnavailable, DeviceFunctionsReadAsNoToken) {
    int present = 7;
    EXPECT_EQ(0, UKeyDetectDevice(&present));
    EXPECT_EQ(0, present);
    const UKeyHandle untouched = reinterpret_cast<UKeyHandle>(0x55);
    UKeyHandle handle = untouched;
    EXPECT_EQ(UKEY_ERR_NO_DEVICE, UKeyOpenDevice(&handle));
    EXPECT_EQ(untouched, handle);
    EXPECT_EQ(UKEY_ERR_UNKNOWN_HANDLE, UKeyCloseDevice(untouched));
    EXPECT_EQ(0, SdkCalls());
}

}  // namespace
