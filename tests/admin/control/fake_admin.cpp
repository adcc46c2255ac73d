#include "fake_admin.h"

#include <cstring>

#include "admin/admin_entry.h"

namespace fakeadmin {
namespace {

Script g_script;
std::vector<Call> g_calls;

std::string Text(const char* p) {
    return p ? std::string(p) : std::string("<null>");
}

}  // namespace

void Reset(const Script& script) {
    g_script = script;
    g_calls.clear();
}

const std::vector<Call>& Calls() {
    return g_calls;
}

}  // namespace fakeadmin

using fakeadmin::Call;
using fakeadmin::g_calls;
using fakeadmin::g_script;

int PLATFORM_STDCALL AdminEnumDevice(int ids[10], int* count) {
    Call call;
    call.name = "EnumDevice";
    call.idsIn.assign(ids, ids + 10);
    call.countIn = *count;
    g_calls.push_back(call);
    for (size_t i = 0; i < g_script.ids.size() && i < 10; ++i) ids[i] = g_script.ids[i];
    *count = g_script.count;
    return g_script.code;
}

int PLATFORM_STDCALL AdminGetDevUID(int devNo, char* text, unsigned* length) {
    Call call;
    call.name = "GetDevUID";
    call.devNo = devNo;
    call.lengthIn = *length;
    call.textZeroed = true;
    for (unsigned i = 0; i < *length; ++i) call.textZeroed = call.textZeroed && text[i] == 0;
    g_calls.push_back(call);
    memcpy(text, g_script.uid.c_str(), g_script.uid.size() + 1);
    *length = static_cast<unsigned>(g_script.uid.size() + 1);
    return g_script.code;
}

int PLATFORM_STDCALL AdminFormatCard(int devNo, const char* label, const char* adminPin,
                                     int adminPinLength, int adminRetries, const char* userPin,
                                     int userPinLength, int userRetries) {
    Call call;
    call.name = "FormatCard";
    call.devNo = devNo;
    call.label = fakeadmin::Text(label);
    call.adminPin = fakeadmin::Text(adminPin);
    call.adminPinLength = adminPinLength;
    call.adminRetries = adminRetries;
    call.userPin = fakeadmin::Text(userPin);
    call.userPinLength = userPinLength;
    call.userRetries = userRetries;
    g_calls.push_back(call);
    return g_script.code;
}

int PLATFORM_STDCALL AdminUnlockPin(int devNo, const char* adminPin, int adminPinLength,
                                    const char* newPin, int newPinLength, int* retries) {
    Call call;
    call.name = "UnlockPin";
    call.devNo = devNo;
    call.adminPin = fakeadmin::Text(adminPin);
    call.adminPinLength = adminPinLength;
    call.newPin = fakeadmin::Text(newPin);
    call.newPinLength = newPinLength;
    call.retriesIn = *retries;
    g_calls.push_back(call);
    if (g_script.writeRetries) *retries = g_script.retries;
    return g_script.code;
}
