// Named mutexes, the lock classes over them and named shared memory, across threads and a second
// process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "admin/named_locks.h"
#include "child_process.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "test_names.h"

namespace {

using admintest::RunChild;
using admintest::UniqueName;
using platform::MutexWaitResult;

constexpr int kChildAcquired = 0;
constexpr int kChildTimedOut = 2;

std::string FlagFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + ".flag")).string();
}

TEST(NamedMutexTest, OwnerIsRecursiveAndOtherProcessesWait) {
    const std::string name = UniqueName("admintest-mutex-");
    platform::NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(name.c_str(), false));
    EXPECT_FALSE(mutex.Release()) << "not held yet";
    ASSERT_EQ(mutex.Wait(platform::kWaitForever), MutexWaitResult::kAcquired);
    EXPECT_EQ(mutex.Wait(0), MutexWaitResult::kAcquired) << "recursive for its owner";
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "100"}), kChildTimedOut);
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "100"}), kChildTimedOut)
        << "still held once";
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "100"}), kChildAcquired);
}

TEST(NamedMutexTest, InitialOwnershipOnlyWhenCreated) {
    const std::string name = UniqueName("admintest-owned-");
    platform::NamedMutex first;
    ASSERT_TRUE(first.Open(name.c_str(), true));
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildTimedOut);
    // Opened again from another thread: not owned there, so it waits.
    std::thread([&] {
        platform::NamedMutex second;
        ASSERT_TRUE(second.Open(name.c_str(), true));
        EXPECT_FALSE(second.Release());
        EXPECT_EQ(second.Wait(50), MutexWaitResult::kTimedOut);
    }).join();
    EXPECT_TRUE(first.Release());
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildAcquired);
}

TEST(NamedMutexTest, AbandonedByAnEndedProcessIsTakenOver) {
    const std::string name = UniqueName("admintest-abandon-");
    platform::NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(name.c_str(), false));  // keeps the mutex in existence
    ASSERT_EQ(RunChild("admin_ipc_child", {"abandon-mutex", name}), 0);
    EXPECT_EQ(mutex.Wait(1000), MutexWaitResult::kAbandoned);
    EXPECT_TRUE(mutex.Release()) << "the waiter holds it";
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "100"}), kChildAcquired)
        << "usable again after the take-over";
}

TEST(NamedMutexTest, WaitsForAnotherProcessToRelease) {
    const std::string name = UniqueName("admintest-hold-");
    const std::string flag = FlagFile(name);
    admintest::ChildProcess child;
    ASSERT_TRUE(child.Start("admin_ipc_child", {"hold-mutex", name, "300", flag}));
    ASSERT_TRUE(admintest::WaitForFile(flag));
    platform::NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(name.c_str(), false));
    EXPECT_EQ(mutex.Wait(20), MutexWaitResult::kTimedOut);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.Wait(platform::kWaitForever), MutexWaitResult::kAcquired);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(child.Wait(), 0);
    std::remove(flag.c_str());
}

// The second CreateLock for the name returns only after the first lock object was deleted.
TEST(NamedLocksTest, SecondThreadWaitsForTheFirstLock) {
    const std::string name = UniqueName("admintest-lock-");
    IMutexFactory* factory = CNamedMutexFactory::GetInstance();
    ASSERT_EQ(factory, CNamedMutexFactory::GetInstance());
    std::unique_ptr<IMutexLock> first(factory->CreateLock(name.c_str()));
    ASSERT_NE(first, nullptr);
    std::atomic<bool> secondHeld{false};
    std::thread second([&] {
        std::unique_ptr<IMutexLock> lock(factory->CreateLock(name.c_str()));
        secondHeld = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(secondHeld);
    first.reset();
    second.join();
    EXPECT_TRUE(secondHeld);
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "100"}), kChildAcquired)
        << "both locks released";
}

// Wait gives 0 for a mutex whose owner ended without releasing it, and the caller holds it.
TEST(NamedLocksTest, WaitReportsAnAbandonedMutexAsZero) {
    const std::string name = UniqueName("admintest-lockab-");
    CMutexLock lock;
    ASSERT_TRUE(lock.Create(name.c_str()));
    ASSERT_EQ(RunChild("admin_ipc_child", {"abandon-mutex", name}), 0);
    EXPECT_EQ(lock.Wait(1000), 0);
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildTimedOut)
        << "the waiter holds it";
    lock.Release();
    EXPECT_EQ(lock.Wait(0), 1) << "a normal wait after the take-over";
    lock.Release();
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildAcquired);
}

TEST(NamedMutexTest, AbandonedByAnEndedThreadIsTakenOver) {
    const std::string name = UniqueName("admintest-thread-");
    // The owner's handle stays open for the rest of the run, as a thread that ends leaves it.
    static platform::NamedMutex* owner = new platform::NamedMutex;
    std::thread([&] {
        ASSERT_TRUE(owner->Open(name.c_str(), false));
        ASSERT_EQ(owner->Wait(platform::kWaitForever), MutexWaitResult::kAcquired);
    }).join();
    platform::NamedMutex mutex;
    ASSERT_TRUE(mutex.Open(name.c_str(), false));
    EXPECT_EQ(mutex.Wait(1000), MutexWaitResult::kAbandoned);
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildAcquired);
}

TEST(NamedLocksTest, OwnedNamedMutexHoldsUntilDeleted) {
    const std::string name = UniqueName("admintest-ownedlock-");
    {
        COwnedNamedMutex owned(name.c_str());
        EXPECT_EQ(owned.Wait(platform::kWaitForever), 1);
        EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildTimedOut);
        owned.Release();
        EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildTimedOut)
            << "created owned and waited once: held twice";
    }
    EXPECT_EQ(RunChild("admin_ipc_child", {"try-mutex", name, "50"}), kChildAcquired);
}

TEST(SharedMemoryTest, CreatorGetsZeroesAndOthersSeeItsBytes) {
    const std::string name = UniqueName("admintest-shm-");
    platform::SharedMemory first;
    ASSERT_EQ(first.Open(name.c_str(), 4096), platform::SharedMemoryResult::kCreated);
    auto* bytes = static_cast<std::uint8_t*>(first.view());
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::memcpy(bytes + 100, "shared", 6);
    {
        platform::SharedMemory second;
        ASSERT_EQ(second.Open(name.c_str(), 4096), platform::SharedMemoryResult::kOpened);
        EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(second.view()) + 100, "shared", 6), 0);
        static_cast<std::uint8_t*>(second.view())[200] = 0x5A;
    }
    EXPECT_EQ(bytes[200], 0x5A);
    EXPECT_EQ(first.Open(name.c_str(), 4096), platform::SharedMemoryResult::kOpenFailed)
        << "one block per object";
}

TEST(SharedMemoryTest, BlockGoesWithItsLastUser) {
    const std::string name = UniqueName("admintest-shmlast-");
    {
        platform::SharedMemory block;
        ASSERT_EQ(block.Open(name.c_str(), 64), platform::SharedMemoryResult::kCreated);
        static_cast<std::uint8_t*>(block.view())[0] = 1;
    }
    platform::SharedMemory again;
    ASSERT_EQ(again.Open(name.c_str(), 64), platform::SharedMemoryResult::kCreated);
    EXPECT_EQ(static_cast<std::uint8_t*>(again.view())[0], 0);
}

TEST(SharedMemoryTest, RefusesEmptyRequests) {
    platform::SharedMemory block;
    EXPECT_EQ(block.Open(nullptr, 64), platform::SharedMemoryResult::kOpenFailed);
    platform::SharedMemory empty;
    EXPECT_EQ(empty.Open(UniqueName("admintest-zero-").c_str(), 0),
              platform::SharedMemoryResult::kOpenFailed);
    EXPECT_EQ(empty.view(), nullptr);
}

}  // namespace
