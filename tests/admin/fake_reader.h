// A recording stand-in for the reader library, for the reader layer's own tests: it answers as
// the test sets it up and keeps what it was sent. Loaded by name like the real library, so the
// test reaches the same instance through FakeReader_State.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

struct FakeReaderState {
    // Answers.
    std::int32_t openHandle;  // CT_OpenByPath and CT_open; 0 refuses
    std::int32_t closeResult;
    std::int32_t readerResetResult;
    std::int32_t cardResetResult;
    std::uint8_t atr[255];
    std::uint8_t atrLength;  // written whatever the capacity, to test the layer's bounds
    std::int32_t statusWord;
    std::uint8_t response[255];
    std::uint8_t responseLength;
    std::int32_t enumResult;
    char enumNames[2600];
    std::uint32_t enumLength;
    std::uint32_t enumCount;
    // Records.
    char lastType[32];
    char lastPath[300];
    std::uint8_t lastCommand[300];
    std::int32_t lastCommandLength;
    std::uint8_t lastResponseCapacity;
    std::uint8_t lastAtrCapacity;
    std::int32_t lastHandle;
    std::int32_t opens, closes, cardResets, readerResets, transmits, enums;
    // When set, answers ICC_tsi_api in place of statusWord and response.
    std::int32_t (*responder)(const std::uint8_t* command, std::int32_t commandLength,
                              std::uint8_t* response, std::uint8_t* responseLength);
};

using FakeReaderStateFn = FakeReaderState*(PLATFORM_STDCALL*)();
