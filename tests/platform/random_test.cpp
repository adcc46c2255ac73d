#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/random.h"

TEST(SecureRandom, FillsDistinctBuffers) {
    std::array<std::uint8_t, 64> a{}, b{};
    ASSERT_TRUE(platform::SecureRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(platform::SecureRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(platform::SecureRandomBytes(nullptr, 0));
}

TEST(PerformanceCounter, Advances) {
    std::int64_t first = 0, second = 0;
    ASSERT_TRUE(platform::ReadPerformanceCounter(&first));
    do {
        ASSERT_TRUE(platform::ReadPerformanceCounter(&second));
    } while (second == first);
    EXPECT_GT(second, first);
}
