// The 14 exports of the query library, as a host calls them, over the SDK stand-in loaded by
// name and set up from the fuzzer's bytes. What the exports hand out right after an open is the
// key information record that the hidden area holds; texts stay within their lengths.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fake_sdk_driver.h"
#include "invoicekey/key_info.h"
#include "invoicekey/tollvane_exports.h"

namespace {

FakeSdkDriver* g_sdk = nullptr;
std::string g_folder;

// The record of sector 4 when it is a whole key information record.
bool StoredKeyInfo(KeyInfo* info) {
    std::vector<std::uint8_t> record;
    if (!g_sdk->StoredRecord(hidearea::kKeyInfoSector, &record) || record.size() != sizeof *info)
        return false;
    std::memcpy(info, record.data(), sizeof *info);
    return true;
}

void CheckDate(int(PLATFORM_STDCALL* get)(char*, int*), const char* field) {
    char text[64];
    std::memset(text, 0x5A, sizeof text);
    int length = -1;
    if (get(text, &length) != 0) return;
    FUZZ_CHECK(length >= 0 && length <= static_cast<int>(kDateLength));
    FUZZ_CHECK(length == static_cast<int>(strnlen(field, kDateLength)));
    FUZZ_CHECK(std::memcmp(text, field, static_cast<std::size_t>(length)) == 0);
    FUZZ_CHECK(text[length] == 0x5A || length == 64);
}

void CheckCounter(int(PLATFORM_STDCALL* get)(int*), std::int32_t stored) {
    int count = 0;
    if (get(&count) == 0) FUZZ_CHECK(count == stored);
}

void CheckAfterOpen() {
    KeyInfo info;
    if (!StoredKeyInfo(&info)) return;
    char version = 0;
    int length = 0;
    if (GetKeyVersion(&version, &length) == 0)
        FUZZ_CHECK(length == 1 && static_cast<std::uint8_t>(version) == info.version);
    CheckCounter(&GetInvCount, info.invCount);
    CheckCounter(&GetMaxInvCount, info.maxInvCount);
    CheckCounter(&GetAuthFileCount, info.authFileCount);
    CheckCounter(&GetUpLoadInvCount, info.upLoadInvCount);
    CheckDate(&GetLastUpLoadDate, info.lastUpLoadDate);
    CheckDate(&GetFirstInvDate, info.firstInvDate);
    CheckDate(&GetLastInvDate, info.lastInvDate);
    const int exists = IsPubKeyExist();
    if (exists == 0 || exists == 1) FUZZ_CHECK((exists == 0) == (info.pubKeyFlag == 'Y'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseTestSettings();
    g_folder = PrivateFolder() + "/";
    g_sdk = &FakeSdkDriver::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    g_sdk->Prepare(in);
    for (int step = 0; step < 12 && in.Remaining() > 0; ++step) {
        char text[64];
        int length = 0;
        int count = 0;
        switch (in.Pick(14)) {
            case 0:
                if (OpenDevice() == 0) CheckAfterOpen();
                break;
            case 1:
                CloseDevice();
                break;
            case 2:
                GetKeyVersion(text, &length);
                break;
            case 3:
                IsKeyContainerValid();
                break;
            case 4:
                IsPubKeyExist();
                break;
            case 5:
                GetInvCount(&count);
                GetMaxInvCount(&count);
                break;
            case 6:
                GetAuthFileCount(&count);
                GetUpLoadInvCount(&count);
                break;
            case 7:
                if (GetLastUpLoadDate(text, &length) == 0) FUZZ_CHECK(length <= 14);
                break;
            case 8:
                if (GetFirstInvDate(text, &length) == 0) FUZZ_CHECK(length <= 14);
                break;
            case 9:
                if (GetLastInvDate(text, &length) == 0) FUZZ_CHECK(length <= 14);
                break;
            case 10:
                BackUpInv(g_folder.c_str(), 0);
                break;
            case 11:
                SetWriteProtect(in.Byte());
                break;
            case 12:
                // Null arguments, as a careless host passes them.
                GetInvCount(nullptr);
                GetLastInvDate(nullptr, &length);
                GetKeyVersion(text, nullptr);
                BackUpInv(nullptr, 0);
                break;
            default:
                OpenDevice();
                break;
        }
    }
    // Nothing of this input reaches the next: the token is closed and the SDK forgets all.
    CloseDevice();
    std::remove((g_folder + "invInfo.txt").c_str());
    return 0;
}
