#include "card/card_keys.h"

#include <string>

#include "card/app_result.h"
#include "crypto/wipe.h"
#include "platform/settings.h"

void WipeBytes(void* p, std::size_t n) {
    SecureWipe(p, n);
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadKey(const char* name, std::uint8_t* key) {
    std::string text;
    bool ok = platform::ReadSetting(name, &text) && text.size() == 16;
    for (std::size_t i = 0; ok && i < 8; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        key[i] = static_cast<std::uint8_t>(ok ? hi * 16 + lo : 0);
    }
    WipeBytes(&text[0], text.size());
    return ok;
}

}  // namespace

int CardKeyMaterial::Load() {
    const bool ok = ReadKey("card_key_wrapping_key", wrappingKey) &&
                    ReadKey("card_wrapped_transfer_master", wrappedTransferMaster) &&
                    ReadKey("card_wrapped_mf_master", wrappedMFMaster) &&
                    ReadKey("card_wrapped_ts_master", wrappedTSMaster) &&
                    ReadKey("card_transport_master_key", transportMasterKey);
    if (!ok) {
        Wipe();
        return appresult::kNoCardKeyMaterial;
    }
    loaded = true;
    return appresult::kOk;
}

void CardKeyMaterial::Wipe() {
    WipeBytes(wrappingKey, sizeof wrappingKey);
    WipeBytes(wrappedTransferMaster, sizeof wrappedTransferMaster);
    WipeBytes(wrappedMFMaster, sizeof wrappedMFMaster);
    WipeBytes(wrappedTSMaster, sizeof wrappedTSMaster);
    WipeBytes(transportMasterKey, sizeof transportMasterKey);
    loaded = false;
}
