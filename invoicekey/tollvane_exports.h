#pragma once

#include "platform/callconv.h"

// The exports of the query library. Those with arguments use the standard calling convention;
// each returns a result code, 0 for success.
extern "C" {
int PLATFORM_STDCALL BackUpInv(const char* directory, int reserved);
int CloseDevice(void);
int PLATFORM_STDCALL GetAuthFileCount(int* count);
int PLATFORM_STDCALL GetFirstInvDate(char* buffer, int* length);
int PLATFORM_STDCALL GetInvCount(int* count);
int PLATFORM_STDCALL GetKeyVersion(char* version, int* length);
int PLATFORM_STDCALL GetLastInvDate(char* buffer, int* length);
int PLATFORM_STDCALL GetLastUpLoadDate(char* buffer, int* length);
int PLATFORM_STDCALL GetMaxInvCount(int* count);
int PLATFORM_STDCALL GetUpLoadInvCount(int* count);
int IsKeyContainerValid(void);
int IsPubKeyExist(void);
int OpenDevice(void);
int PLATFORM_STDCALL SetWriteProtect(int flag);
}
