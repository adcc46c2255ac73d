#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "crypto/alg_codes.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_random.h"
#include "test_util.h"

namespace {

// Random is the random-source class; a template so that Tollvane, which has none, compiles none
// of this.
template <typename Random>
void CheckRandomSource() {
    std::unique_ptr<Random> random(CQMBAlgorithmFactory::GetInstance()->CreateRandom());
    ASSERT_NE(random, nullptr);
    std::int32_t seed = 0;
    EXPECT_EQ(random->GetSeed(&seed), algresult::kOk);
    EXPECT_EQ(random->GetSeed(nullptr), algresult::kBadArgument);

    Bytes a(256), b(256);
    ASSERT_EQ(random->GenRandom(a.data(), 256), algresult::kOk);
    ASSERT_EQ(random->GenRandom(b.data(), 256), algresult::kOk);
    for (std::uint8_t v : a) EXPECT_NE(v, 0);
    // Two calls within one counter tick still differ.
    EXPECT_NE(a, b);
    // The host program's own rand stream goes on undisturbed.
    std::srand(7);
    const int first = std::rand();
    std::srand(7);
    ASSERT_EQ(random->GenRandom(a.data(), 256), algresult::kOk);
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(random->GenRandom(a.data(), 0), algresult::kBadArgument);
    EXPECT_EQ(random->GenRandom(nullptr, 8), algresult::kBadArgument);

    // Without a counter nothing is written.
    struct NoCounter : Random {
        std::int32_t GetSeed(std::int32_t*) override { return algresult::kNoCounter; }
    } broken;
    Bytes c(16, 0xEE);
    EXPECT_EQ(broken.GenRandom(c.data(), 16), algresult::kNoCounter);
    EXPECT_EQ(c, Bytes(16, 0xEE));
}

TEST(Random, NonZeroBytesFromTheSystemSource) {
    if constexpr (kFull) {
        CheckRandomSource<CAlgRandom>();
    } else {
        GTEST_SKIP() << "Tollvane has no random source";
    }
}

}  // namespace
