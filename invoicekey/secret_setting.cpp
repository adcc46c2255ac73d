#include "invoicekey/secret_setting.h"

#include "crypto/wipe.h"
#include "platform/settings.h"

CSecretSetting::CSecretSetting(const char* name, const char* fallback) {
    // Running out of memory leaves the secret empty, which every check refuses.
    try {
        std::string text;
        if (platform::ReadSetting(name, &text)) value.swap(text);
        if (!text.empty()) SecureWipe(&text[0], text.size());
        if (value.empty()) value = fallback;
    } catch (...) {
        value.clear();
    }
}

CSecretSetting::~CSecretSetting() {
    if (!value.empty()) SecureWipe(&value[0], value.size());
}
