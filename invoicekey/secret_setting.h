#pragma once

#include <string>

// A secret read from the library's settings (a PIN), or its default when the settings do not
// name it. Wiped when the object goes; never logged.
class CSecretSetting {
public:
    CSecretSetting(const char* name, const char* fallback);
    ~CSecretSetting();
    CSecretSetting(const CSecretSetting&) = delete;
    CSecretSetting& operator=(const CSecretSetting&) = delete;

    const char* Text() const { return value.c_str(); }
    int Length() const { return static_cast<int>(value.size()); }

private:
    std::string value;
};

// The names and defaults of the two PIN settings.
constexpr char kHideDiskPinSetting[] = "hide_disk_pin";
constexpr char kHideDiskPinDefault[] = "w5tbq9xn0rdk3hvm7pjf2ysg8ucz4lae";
constexpr char kUserPinSetting[] = "user_pin";
constexpr char kUserPinDefault[] = "740319";
