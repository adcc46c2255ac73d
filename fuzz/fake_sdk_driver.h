#pragma once

#include <array>
#include <cstdint>

#include "fuzz/fake_card.h"
#include "platform/callconv.h"

// The recording SDK stand-in of the device tests, loaded by the SDK's own name as the query
// library loads it, set up from the fuzzer's bytes: device and call results, the hidden-area
// PIN's retry count, hidden-area records (the key information record, the public-key record,
// authorisation files, invoice slots, raw sectors) and a chip behind the APDU pass-through.
class FakeSdkDriver {
public:
    // The one driver of the process; stops the process when the stand-in is not beside it.
    static FakeSdkDriver& Instance();
    // Forgets what the previous input left, then sets the SDK up for this one.
    void Prepare(FuzzBytes& in);
    // Sector n as ReadHideDisk gives it (zeros when never written).
    std::array<std::uint8_t, 512> Sector(int n) const;
    // The length-prefixed record at sector as the stand-in holds it; false past 1 MiB.
    bool StoredRecord(int sector, std::vector<std::uint8_t>* record) const;

private:
    FakeSdkDriver();
    template <typename Fn>
    void Bind(Fn& fn, const char* name);
    void PutRecord(int sector, const std::vector<std::uint8_t>& data, std::uint32_t length);

    void* lib = nullptr;
    bool ready = false;
    void (*reset)() = nullptr;
    void (*failCall)(int, int) = nullptr;
    void (*setResults)(int, int) = nullptr;
    void (*setRetries)(std::uint8_t) = nullptr;
    void (*setResponder)(void (*)(const unsigned char*, int, unsigned char*, int*)) = nullptr;
    void (*queue)(const unsigned char*, int) = nullptr;
    void (*peek)(int, unsigned char*) = nullptr;
    int (*callCount)() = nullptr;
    int (*written)(int) = nullptr;
    std::int32_t(PLATFORM_STDCALL* writeSectors)(void*, int, int, const unsigned char*) = nullptr;
};
