#include "invoicekey/tollvane_exports.h"

#include "invoicekey/ukey_query.h"

int PLATFORM_STDCALL BackUpInv(const char* directory, int reserved) {
    return g_UKeyQuery.BackUpInv(directory, reserved);
}
int CloseDevice(void) {
    return g_UKeyQuery.CloseDevice();
}
int PLATFORM_STDCALL GetAuthFileCount(int* count) {
    return g_UKeyQuery.GetAuthFileCount(count);
}
int PLATFORM_STDCALL GetFirstInvDate(char* buffer, int* length) {
    return g_UKeyQuery.GetFirstInvDate(buffer, length);
}
int PLATFORM_STDCALL GetInvCount(int* count) {
    return g_UKeyQuery.GetInvCount(count);
}
int PLATFORM_STDCALL GetKeyVersion(char* version, int* length) {
    return g_UKeyQuery.GetKeyVersion(version, length);
}
int PLATFORM_STDCALL GetLastInvDate(char* buffer, int* length) {
    return g_UKeyQuery.GetLastInvDate(buffer, length);
}
int PLATFORM_STDCALL GetLastUpLoadDate(char* buffer, int* length) {
    return g_UKeyQuery.GetLastUpLoadDate(buffer, length);
}
int PLATFORM_STDCALL GetMaxInvCount(int* count) {
    return g_UKeyQuery.GetMaxInvCount(count);
}
int PLATFORM_STDCALL GetUpLoadInvCount(int* count) {
    return g_UKeyQuery.GetUpLoadInvCount(count);
}
int IsKeyContainerValid(void) {
    return g_UKeyQuery.IsKeyContainerValid();
}
int IsPubKeyExist(void) {
    return g_UKeyQuery.IsPubKeyExist();
}
int OpenDevice(void) {
    return g_UKeyQuery.OpenDevice();
}
int PLATFORM_STDCALL SetWriteProtect(int flag) {
    return g_UKeyQuery.SetWriteProtect(flag);
}
