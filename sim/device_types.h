#pragma once

#include <cstdint>
#include <cstring>

namespace sim {

// The device types the reader library serves and the type names it is asked with.
struct DeviceType {
    std::int32_t code;
    const char* name;
};

constexpr DeviceType kDeviceTypes[] = {
    {400, "KVX"},     {410, "NUXICCUKEY"}, {450, "OBZ100"},  {500, "KYV900"},
    {550, "KYV900W"}, {800, "VPNTOKEN"},   {850, "SOFTICC"},
};

// The type name of a code; null for a code the library does not serve.
inline const char* DeviceTypeName(std::int32_t code) {
    for (const DeviceType& t : kDeviceTypes)
        if (t.code == code) return t.name;
    return nullptr;
}

// The code of a type name (exact, case-sensitive); 0 for a name the library does not know.
inline std::int32_t DeviceTypeCode(const char* name) {
    if (!name) return 0;
    for (const DeviceType& t : kDeviceTypes)
        if (std::strcmp(t.name, name) == 0) return t.code;
    return 0;
}

}  // namespace sim
