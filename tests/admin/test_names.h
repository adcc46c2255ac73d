// Names and scratch files of one test run, so that runs never meet in the named objects.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/random.h"

namespace admintest {

inline std::string UniqueName(const char* prefix) {
    unsigned char tag[6] = {};
    platform::SecureRandomBytes(tag, sizeof tag);
    std::string name = prefix;
    char hex[3];
    for (unsigned char b : tag) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        name += hex;
    }
    return name;
}

inline bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Waits up to ten seconds for a child's flag file.
inline bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (FileExists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace admintest
