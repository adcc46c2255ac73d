#include "sim_fixture.h"

#include <chrono>
#include <filesystem>

#include "platform/environment.h"

namespace fs = std::filesystem;

void SimTokenTest::SetUp() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir = (fs::temp_directory_path() / ("devsim-" + std::to_string(stamp))).string();
    ASSERT_TRUE(fs::create_directories(dir));
    ASSERT_TRUE(platform::SetEnvironmentText("SIMTOKEN_DIR", dir.c_str()));
}

void SimTokenTest::TearDown() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void SimTokenTest::CreateToken(int model, const Bytes& serial, bool placeholder) {
    sim::Chip chip;
    ASSERT_TRUE(sim::Chip::CreateBlank(model, serial.data(), placeholder, &chip));
    sim::TokenStore store;
    ASSERT_TRUE(store.IsHeld());
    ASSERT_EQ(sim::StoreStatus::kOk, store.Create(kName, sim::TokenInfo(), chip));
}

SimTokenTest::Bytes SimTokenTest::StoredSectors(std::uint32_t first, std::uint32_t count) {
    Bytes out(count * sim::kSectorSize);
    ChangeToken([&](sim::Token& token) {
        EXPECT_EQ(sim::StoreStatus::kOk, token.ReadSectors(first, count, out.data()));
    });
    return out;
}

sim::TokenInfo SimTokenTest::StoredInfo() {
    sim::TokenInfo info;
    ChangeToken([&](sim::Token& token) { info = token.info(); });
    return info;
}
