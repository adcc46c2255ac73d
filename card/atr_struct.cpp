#include "card/atr_struct.h"

#include <algorithm>
#include <cstring>

#include "card/app_result.h"

namespace {

constexpr int kModelSerialInAtr1 = 100;
constexpr int kModelSerialInAtr2 = 200;
constexpr unsigned kSerialOffset = 5;

unsigned CountPresenceBits(std::uint8_t y) {
    return ((y >> 4) & 1u) + ((y >> 5) & 1u) + ((y >> 6) & 1u);
}

}  // namespace

int ATRStruct::Parse(const unsigned char* atr, unsigned len) {
    if (atr == nullptr || len == 0 || len > kMaxAtr) return appresult::kBadArgument;
    rawAtrLen = static_cast<std::int32_t>(len);
    std::memcpy(rawAtr, atr, len);
    TS = atr[0];
    T0 = len > 1 ? atr[1] : 0;
    protocol = 1;

    // The answer comes from the card: every byte announced is taken only if it is there.
    const unsigned available = std::min(len > 2 ? len - 2 : 0u, kMaxInterfaceBytes);
    const unsigned char* const chain = atr + 2;
    unsigned n = 0;
    std::uint8_t y = T0;
    for (;;) {
        n += CountPresenceBits(y);
        if (n >= available) {
            n = available;
            break;
        }
        if ((y & 0x80) == 0) break;
        const std::uint8_t td = chain[n++];
        protocol = (td & 0x0F) != 0 ? 2 : 1;
        y = td;
    }
    interfaceLen = static_cast<std::int32_t>(n);
    if (n > 0) std::memcpy(interfaceBytes, chain, n);

    const unsigned announced = T0 & 0x0Fu;
    const unsigned rest = len > 2 + n ? len - 2 - n : 0;
    const unsigned k = std::min(announced, rest);
    historyLen = static_cast<std::int32_t>(k);
    if (k > 0) std::memcpy(historyBytes, chain + n, k);
    return appresult::kOk;
}

int ATRStruct::GetSerial(unsigned char* out, int* len) {
    if (out == nullptr || len == nullptr || *len < kSerialSize) return appresult::kBadArgument;
    const bool inAtr = model == kModelSerialInAtr1 || model == kModelSerialInAtr2;
    std::memcpy(out, inAtr ? rawAtr + kSerialOffset : historyBytes, kSerialSize);
    *len = kSerialSize;
    return appresult::kOk;
}

int ATRStruct::GetHistoryBytes(unsigned char* out, int* len) {
    if (out == nullptr || len == nullptr || *len <= 0 || *len < historyLen) {
        return appresult::kBadArgument;
    }
    if (historyLen > 0) std::memcpy(out, historyBytes, static_cast<std::size_t>(historyLen));
    *len = historyLen;
    return appresult::kOk;
}
