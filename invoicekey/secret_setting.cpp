#include "invoicekey/secret_setting.h"

#include "crypto/wipe.h"
#include "platform/settings.h"

CSecretSetting::CSecretSetting(const char* name, const char* fallback) {
    // The reader may grow strings; running out of memory reads as "not set".
    try {
        std::string text;
        const bool found = platform::ReadSetting(name, &text);
        if (found) value.swap(text);
        SecureWipe(&text[0], text.size());
    } catch (...) {
    }
    if (value.empty()) value = fallback;
}

CSecretSetting::~CSecretSetting() {
    if (!value.empty()) SecureWipe(&value[0], value.size());
}
