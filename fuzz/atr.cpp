// The answer-to-reset parser over any bytes, as a chip or the shared device table gives them.
#include <cstring>

#include "card/atr_struct.h"
#include "fuzz/fuzz_bytes.h"

// Parses the input as an answer to reset, checks the parsed fields against the input's bytes, then
// reads serial and history back at several capacities. A refused answer ends the run, so all later
// checks rest on a successful Parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    ATRStruct atr;
    // Model 0, 100 or 200, set before Parse so that it is known while parsing.
    atr.SetModel(in.Pick(3) * 100);
    const std::vector<std::uint8_t> answer = in.Rest();
    const int rc = atr.Parse(answer.data(), static_cast<unsigned>(answer.size()));
    if (rc != 0) return 0;
    FUZZ_CHECK(answer.size() <= ATRStruct::kMaxAtr);
    FUZZ_CHECK(atr.rawAtrLen == static_cast<int>(answer.size()));
    FUZZ_CHECK(std::memcmp(atr.rawAtr, answer.data(), answer.size()) == 0);
    FUZZ_CHECK(atr.interfaceLen >= 0 &&
               atr.interfaceLen <= static_cast<int>(ATRStruct::kMaxInterfaceBytes));
    // The low half of T0 announces the count: 0x3B promises 11 historical bytes. An answer cut
    // short may yield fewer, but not more.
    FUZZ_CHECK(atr.historyLen >= 0 && atr.historyLen <= (atr.T0 & 0x0F));
    // The historical bytes are the answer's own bytes, after TS, T0 and the interface bytes.
    if (answer.size() >= 2)
        FUZZ_CHECK(2 + atr.interfaceLen + atr.historyLen <= static_cast<int>(answer.size()));
    FUZZ_CHECK(std::memcmp(atr.historyBytes, answer.data() + 2 + atr.interfaceLen,
                           static_cast<std::size_t>(atr.historyLen)) == 0);
    FUZZ_CHECK(atr.GetProtocol() == 1 || atr.GetProtocol() == 2);

    unsigned char out[64];
    // 0 and 7 are too small for the 8-byte serial, 8 just holds it and 64 is the whole buffer.
    for (int capacity : {0, 7, 8, 64}) {
        int len = capacity;
        if (atr.GetSerial(out, &len) == 0) FUZZ_CHECK(capacity >= 8 && len == 8);
        len = capacity;
        if (atr.GetHistoryBytes(out, &len) == 0) {
            FUZZ_CHECK(len <= capacity && len == atr.historyLen);
            FUZZ_CHECK(std::memcmp(out, atr.historyBytes, static_cast<std::size_t>(len)) == 0);
        }
    }
    return 0;
}
