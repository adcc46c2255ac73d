#pragma once

#include <cstdint>

#include "device/ukey_handle.h"
#include "platform/callconv.h"
#include "platform/dynlib.h"

// The token SDK's entry points as the readers call them. The SDK removes its own arguments
// (stdcall) and answers 0 for success.
using PFN_CheckDevice = std::int32_t(PLATFORM_STDCALL*)();
using PFN_OpenDevice = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle* handle);
using PFN_CloseDevice = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle);
using PFN_GetFlashInfo = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, std::uint32_t a,
                                                         std::uint32_t b, std::uint32_t c);
using PFN_SetFlashInfo = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, std::uint32_t a,
                                                         std::uint32_t b);
using PFN_VerifyHideDiskPin = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, const char* pin,
                                                              std::uint8_t pinLen,
                                                              std::uint8_t* retries);
using PFN_ChangeHideDiskPin = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, const char* oldPin,
                                                              std::uint8_t oldLen,
                                                              const char* newPin,
                                                              std::uint8_t newLen);
using PFN_ResetHideDisk = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle);
using PFN_IsHideDiskVerified = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, std::uint32_t a);
using PFN_ReadHideDisk = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, int first, int count,
                                                         unsigned char* buffer);
using PFN_WriteHideDisk = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, int first, int count,
                                                          const unsigned char* buffer);
using PFN_WipeHideDisk = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, std::uint32_t a,
                                                         std::uint32_t b);
using PFN_SendAPDUCmd = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle,
                                                        const unsigned char* frame, int frameSize);
using PFN_GetAPDUCmdResp = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, unsigned char* frame,
                                                           int frameSize);
using PFN_SetWP = std::int32_t(PLATFORM_STDCALL*)(UKeyHandle handle, std::uint8_t on);

// File name of the token SDK library.
constexpr const char kUKeySdkDllName[] = "Brantholm2_SDK.dll";

// Binding of one SDK library, resolved by entry name when it is constructed.
class CLoadUKeyDll {
public:
    explicit CLoadUKeyDll(const char* name);
    virtual ~CLoadUKeyDll();
    CLoadUKeyDll(const CLoadUKeyDll&) = delete;
    CLoadUKeyDll& operator=(const CLoadUKeyDll&) = delete;

    int Load();
    // 0 when every entry is bound, else UKEY_ERR_NO_SDK.
    int IsLoaded() const;
    void Unload();

    PFN_CheckDevice CheckDevice() const { return Entry<PFN_CheckDevice>(kCheckDevice); }
    PFN_OpenDevice OpenDevice() const { return Entry<PFN_OpenDevice>(kOpenDevice); }
    PFN_CloseDevice CloseDevice() const { return Entry<PFN_CloseDevice>(kCloseDevice); }
    PFN_GetFlashInfo GetFlashInfo() const { return Entry<PFN_GetFlashInfo>(kGetFlashInfo); }
    PFN_SetFlashInfo SetFlashInfo() const { return Entry<PFN_SetFlashInfo>(kSetFlashInfo); }
    PFN_VerifyHideDiskPin VerifyHideDiskPin() const {
        return Entry<PFN_VerifyHideDiskPin>(kVerifyHideDiskPin);
    }
    PFN_ChangeHideDiskPin ChangeHideDiskPin() const {
        return Entry<PFN_ChangeHideDiskPin>(kChangeHideDiskPin);
    }
    PFN_ResetHideDisk ResetHideDisk() const { return Entry<PFN_ResetHideDisk>(kResetHideDisk); }
    PFN_IsHideDiskVerified IsHideDiskVerified() const {
        return Entry<PFN_IsHideDiskVerified>(kIsHideDiskVerified);
    }
    PFN_ReadHideDisk ReadHideDisk() const { return Entry<PFN_ReadHideDisk>(kReadHideDisk); }
    PFN_WriteHideDisk WriteHideDisk() const { return Entry<PFN_WriteHideDisk>(kWriteHideDisk); }
    PFN_WipeHideDisk WipeHideDisk() const { return Entry<PFN_WipeHideDisk>(kWipeHideDisk); }
    PFN_SendAPDUCmd SendAPDUCmd() const { return Entry<PFN_SendAPDUCmd>(kSendAPDUCmd); }
    PFN_GetAPDUCmdResp GetAPDUCmdResp() const { return Entry<PFN_GetAPDUCmdResp>(kGetAPDUCmdResp); }
    PFN_SetWP SetWP() const { return Entry<PFN_SetWP>(kSetWP); }

private:
    // Entry rows in the order they are resolved.
    enum EntryIndex {
        kCheckDevice,
        kOpenDevice,
        kCloseDevice,
        kGetFlashInfo,
        kSetFlashInfo,
        kVerifyHideDiskPin,
        kChangeHideDiskPin,
        kResetHideDisk,
        kIsHideDiskVerified,
        kReadHideDisk,
        kWriteHideDisk,
        kWipeHideDisk,
        kSendAPDUCmd,
        kGetAPDUCmdResp,
        kSetWP,
        kEntryCount
    };

    template <typename Fn>
    Fn Entry(EntryIndex index) const {
        return reinterpret_cast<Fn>(entries[index]);
    }

    void* entries[kEntryCount];
    platform::LibraryHandle hModule;
    char szDllName[260];
};
