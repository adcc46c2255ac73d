#include "fake_reader.h"

#include <cstring>

namespace {

FakeReaderState g_state;

void Copy(char* to, std::size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

}  // namespace

extern "C" {

FakeReaderState* PLATFORM_STDCALL FakeReader_State() {
    return &g_state;
}

std::int32_t PLATFORM_STDCALL CT_open(const char* name) {
    Copy(g_state.lastPath, sizeof g_state.lastPath, name);
    ++g_state.opens;
    return g_state.openHandle;
}

std::int32_t PLATFORM_STDCALL CT_close(std::int32_t handle) {
    g_state.lastHandle = handle;
    ++g_state.closes;
    return g_state.closeResult;
}

std::int32_t PLATFORM_STDCALL CT_reset(std::int32_t handle) {
    g_state.lastHandle = handle;
    ++g_state.readerResets;
    return g_state.readerResetResult;
}

std::int32_t PLATFORM_STDCALL ICC_reset(std::int32_t handle, std::uint8_t* length,
                                        std::uint8_t* answer) {
    g_state.lastHandle = handle;
    g_state.lastAtrCapacity = *length;
    ++g_state.cardResets;
    // Never past the capacity given; the length reported may claim more.
    std::memcpy(answer, g_state.atr, g_state.atrLength < *length ? g_state.atrLength : *length);
    *length = g_state.atrLength;
    return g_state.cardResetResult;
}

std::int32_t PLATFORM_STDCALL ICC_tsi_api(std::int32_t handle, std::int32_t commandLength,
                                          const std::uint8_t* command, std::uint8_t* responseLength,
                                          std::uint8_t* response) {
    g_state.lastHandle = handle;
    g_state.lastCommandLength = commandLength;
    if (commandLength > 0 && commandLength <= 300)
        std::memcpy(g_state.lastCommand, command, static_cast<std::size_t>(commandLength));
    g_state.lastResponseCapacity = *responseLength;
    ++g_state.transmits;
    if (g_state.responder)
        return g_state.responder(command, commandLength, response, responseLength);
    std::memcpy(
        response, g_state.response,
        g_state.responseLength < *responseLength ? g_state.responseLength : *responseLength);
    *responseLength = g_state.responseLength;
    return g_state.statusWord;
}

std::int32_t PLATFORM_STDCALL CT_EnumDeviceByType(const char* typeName, char* buffer,
                                                  std::uint32_t* length, std::uint32_t* count) {
    Copy(g_state.lastType, sizeof g_state.lastType, typeName);
    ++g_state.enums;
    std::memcpy(buffer, g_state.enumNames,
                g_state.enumLength < *length ? g_state.enumLength : *length);
    *length = g_state.enumLength;
    *count = g_state.enumCount;
    return g_state.enumResult;
}

std::int32_t PLATFORM_STDCALL CT_OpenByPath(const char* typeName, const char* path) {
    Copy(g_state.lastType, sizeof g_state.lastType, typeName);
    Copy(g_state.lastPath, sizeof g_state.lastPath, path);
    ++g_state.opens;
    return g_state.openHandle;
}

std::int32_t PLATFORM_STDCALL GetReaderStatus(std::int32_t value, std::int32_t* status) {
    g_state.lastHandle = value;
    *status = 1;
    return 0;
}
}  // extern "C"
