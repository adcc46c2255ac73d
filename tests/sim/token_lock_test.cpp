// The store's file lock keeps out other threads and other processes for the length of a call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/file_lock.h"
#include "token_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST(TokenLock, SecondHolderWaitsForTheFirst) {
    simtest::TempStore temp;
    const std::string path = temp.ScratchFile("test.lock");
    std::atomic<bool> released{false};
    bool sawRelease = false;
    std::unique_ptr<platform::FileLock> first(new platform::FileLock(path));
    ASSERT_TRUE(first->IsHeld());
    std::thread second([&] {
        platform::FileLock lock(path);
        sawRelease = lock.IsHeld() && released.load();
    });
    std::this_thread::sleep_for(200ms);
    released = true;
    first.reset();
    second.join();
    EXPECT_TRUE(sawRelease);
}

TEST(TokenLock, ToolWaitsWhileTheStoreIsHeld) {
    simtest::TempStore temp;
    simtest::CreateToken("a");
    std::atomic<bool> released{false};
    bool finishedAfterRelease = false;
    int rc = -1;
    std::unique_ptr<sim::TokenStore> held(new sim::TokenStore);
    ASSERT_TRUE(held->IsHeld());
    std::thread child([&] {
        rc = simtest::RunTool({"unplug", "a"});
        finishedAfterRelease = released.load();
    });
    std::this_thread::sleep_for(400ms);
    // While this process holds the store, the other one has changed nothing.
    std::unique_ptr<sim::Token> token;
    ASSERT_EQ(held->Open("a", &token), sim::StoreStatus::kOk);
    EXPECT_TRUE(token->info().connected);
    released = true;
    held.reset();
    child.join();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(finishedAfterRelease);
    EXPECT_FALSE(simtest::ReadInfo("a").connected);
}

}  // namespace
