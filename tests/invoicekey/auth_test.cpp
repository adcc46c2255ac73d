// The authorisation store over an in-memory hidden area: both layouts, the migration and the
// public-key record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "invoicekey/auth_info.h"
#include "invoicekey/key_result.h"
#include "memory_key.h"

using keytest::Bytes;
using keytest::CMemoryKey;

namespace {

constexpr int kNewFirst = hidearea::kNewAuthFirst;
constexpr int kOldFirst = hidearea::kOldAuthFirst;
int NewSlot(int i) {
    return kNewFirst + hidearea::kNewAuthSectors * i;
}
int OldSlot(int i) {
    return kOldFirst + hidearea::kOldAuthSectors * i;
}

Bytes Data(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A stored slot image: id, length, data.
Bytes SlotImage(std::int32_t id, std::uint32_t length, const Bytes& data) {
    Bytes b(8 + data.size());
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &length, 4);
    std::copy(data.begin(), data.end(), b.begin() + 8);
    return b;
}

class Auth : public ::testing::Test {
protected:
    void SetVersion(int version, int files = 0) {
        KeyInfo k{};
        k.version = static_cast<std::uint8_t>(version);
        k.authFileCount = files;
        key.SetKeyInfo(k);
    }
    KeyInfo& Info() { return *key.GetKeyInfo(); }
    template <typename Store>
    int Add(Store& s, int id, const Bytes& data) {
        return s.AddAuthFile(id, data.data(), static_cast<unsigned>(data.size()));
    }
    template <typename Store>
    Bytes Get(Store& s, int id, int* rc) {
        static std::uint8_t buf[51192];
        int len = -1;
        *rc = s.GetAuthFile(id, buf, &len);
        return *rc == 0 ? Bytes(buf, buf + len) : Bytes();
    }

    CMemoryKey key;
    NewRawAuthInfo store{key};
    RawAuthInfo old{key};
};

TEST_F(Auth, LengthBoundsOfBothLayouts) {
    SetVersion(1);
    struct Case {
        bool newLayout;
        std::size_t len;
        int rc;
    } cases[] = {{true, 51192, 0},
                 {true, 51193, keyresult::kTooLong},
                 {false, 10232, 0},
                 {false, 10233, keyresult::kTooLong}};
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        const Bytes data = Data(c.len, static_cast<std::uint8_t>(id));
        const int count = Info().authFileCount;
        EXPECT_EQ(c.newLayout ? Add(store, id, data) : Add(old, id, data), c.rc);
        EXPECT_EQ(Info().authFileCount, count + (c.rc == 0 ? 1 : 0));
        if (c.rc == 0) {
            int rc = -1;
            EXPECT_EQ(c.newLayout ? Get(store, id, &rc) : Get(old, id, &rc), data);
            EXPECT_EQ(rc, 0);
        }
        ++id;
    }
}

TEST_F(Auth, FileCountBoundAndReplacement) {
    SetVersion(1, 2000);
    ASSERT_EQ(Add(store, 77, Data(10, 1)), 0);  // file 2001
    EXPECT_EQ(key.StoredKeyInfo().authFileCount, 2001);
    Bytes head = key.Sectors(NewSlot(2000), 1);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 18), SlotImage(77, 10, Data(10, 1)));
    EXPECT_EQ(Add(store, 78, Data(10, 2)), keyresult::kTooLong);
    EXPECT_EQ(Add(store, 77, Data(10, 3)), keyresult::kTooLong);  // even an existing id

    SetVersion(1);
    ASSERT_EQ(Add(store, 5, Data(3, 1)), 0);
    ASSERT_EQ(Add(store, 6, Data(4, 2)), 0);
    ASSERT_EQ(Add(store, 5, Data(9, 3)), 0);
    EXPECT_EQ(Info().authFileCount, 2);
    int rc = -1;
    EXPECT_EQ(Get(store, 5, &rc), Data(9, 3));
    EXPECT_EQ(Get(store, 6, &rc), Data(4, 2));
    head = key.Sectors(NewSlot(0), 1);
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 17), SlotImage(5, 9, Data(9, 3)));
    Get(store, 8, &rc);
    EXPECT_EQ(rc, keyresult::kNotFound);
}

TEST_F(Auth, LookupReadsOneSectorPerFile) {
    SetVersion(1);
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(Add(store, id, Data(100, 1)), 0);
    key.reads.clear();
    int rc = -1;
    Get(store, 3, &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<std::pair<int, int>> expected = {
        {NewSlot(0), 1}, {NewSlot(1), 1}, {NewSlot(2), 1}, {NewSlot(2), 100}};
    EXPECT_EQ(key.reads, expected);
}

TEST_F(Auth, EmptyOldLayoutMovesOnFirstUse) {
    SetVersion(0);
    int rc = -1;
    Get(store, 1, &rc);
    EXPECT_EQ(rc, keyresult::kNotFound);
    EXPECT_EQ(key.StoredKeyInfo().version, 1);
}

TEST_F(Auth, MigrationCopiesOldFiles) {
    SetVersion(100);
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(Add(old, id * 10, Data(id * 1000, id)), 0);
    const Bytes oldArea = key.Sectors(OldSlot(0), 3 * hidearea::kOldAuthSectors);
    ASSERT_EQ(Add(store, 99, Data(5, 9)), 0);
    const KeyInfo stored = key.StoredKeyInfo();
    EXPECT_EQ(stored.version, 101);
    EXPECT_EQ(stored.authFileCount, 4);
    int rc = -1;
    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(Get(store, id * 10, &rc), Data(id * 1000, id));
        const Bytes head = key.Sectors(NewSlot(id - 1), 1);
        std::int32_t storedId = 0;
        std::memcpy(&storedId, head.data(), 4);
        EXPECT_EQ(storedId, id * 10);
    }
    EXPECT_EQ(Get(store, 99, &rc), Data(5, 9));
    EXPECT_EQ(key.Sectors(OldSlot(0), 3 * hidearea::kOldAuthSectors), oldArea);
}

TEST_F(Auth, FailedMigrationIsRepeated) {
    SetVersion(0);
    for (int id = 1; id <= 2; ++id) ASSERT_EQ(Add(old, id, Data(50, id)), 0);
    key.writeFailAt = NewSlot(1);
    EXPECT_EQ(Add(store, 7, Data(5, 7)), keytest::kSectorFault);
    EXPECT_EQ(Info().version, 0);
    EXPECT_EQ(Info().authFileCount, 2);
    EXPECT_EQ(key.StoredKeyInfo().version, 0);
    key.writeFailAt = hidearea::kKeyInfoSector;  // the copy works, saving the version does not
    EXPECT_EQ(Add(store, 7, Data(5, 7)), keytest::kSectorFault);
    EXPECT_EQ(Info().version, 0);
    key.writeFailAt = -1;
    key.writes.clear();
    ASSERT_EQ(Add(store, 7, Data(5, 7)), 0);
    EXPECT_EQ(key.writes.front(), std::make_pair(NewSlot(0), 100));  // again from file 0
    EXPECT_EQ(key.StoredKeyInfo().version, 1);
    EXPECT_EQ(key.StoredKeyInfo().authFileCount, 3);
}

TEST_F(Auth, ImpossibleStoredLengthsAndCounts) {
    // An old slot claiming more than its 10,232 bytes stops the migration.
    SetVersion(0, 1);
    key.PutSectors(OldSlot(0), SlotImage(1, 10233, Data(16, 1)));
    int rc = -1;
    Get(store, 1, &rc);
    EXPECT_EQ(rc, keyresult::kTooLong);
    EXPECT_EQ(Info().version, 0);

    // A new slot claiming more than 51,192 bytes is not copied out.
    SetVersion(1, 1);
    key.PutSectors(NewSlot(0), SlotImage(1, 60000, Data(16, 1)));
    Get(store, 1, &rc);
    EXPECT_EQ(rc, keyresult::kTooLong);

    // An old layout that claims 500 files is walked over its 41 slots only.
    SetVersion(0, 500);
    key.PutSectors(OldSlot(0), SlotImage(1, 16, Data(16, 1)));
    key.reads.clear();
    Get(store, 1234, &rc);
    int oldReads = 0;
    for (const auto& r : key.reads) oldReads += r.first < kNewFirst ? 1 : 0;
    EXPECT_EQ(oldReads, hidearea::kOldAuthSlots);
}

TEST_F(Auth, ReadErrorIsNotNotFound) {
    SetVersion(1);
    ASSERT_EQ(Add(store, 1, Data(5, 1)), 0);
    ASSERT_EQ(Add(store, 2, Data(5, 2)), 0);
    key.readFailAt = NewSlot(1);
    key.writes.clear();
    EXPECT_EQ(Add(store, 2, Data(5, 3)), keytest::kSectorFault);
    EXPECT_TRUE(key.writes.empty());
    EXPECT_EQ(Info().authFileCount, 2);
}

TEST_F(Auth, PublicKeyRecord) {
    SetVersion(1);
    std::uint8_t buf[600];
    unsigned len = sizeof buf;
    EXPECT_FALSE(store.HasPublicKey());
    key.reads.clear();
    EXPECT_EQ(store.GetPublicKey(buf, &len), keyresult::kNoPublicKey);
    EXPECT_TRUE(key.reads.empty());

    const Bytes tooLong = Data(509, 1);
    EXPECT_EQ(store.StorePublicKey(tooLong.data(), 509), keyresult::kTooLong);
    EXPECT_TRUE(key.writes.empty());

    key.writeFailAt = hidearea::kKeyInfoSector;
    const Bytes pub = Data(508, 2);
    EXPECT_EQ(store.StorePublicKey(pub.data(), 508), keytest::kSectorFault);
    EXPECT_FALSE(store.HasPublicKey());
    key.writeFailAt = -1;
    ASSERT_EQ(store.StorePublicKey(pub.data(), 508), 0);
    EXPECT_TRUE(store.HasPublicKey());
    EXPECT_EQ(key.StoredKeyInfo().pubKeyFlag, 'Y');
    EXPECT_EQ(key.Sectors(hidearea::kKeyInfoSector, 1)[0], 72);  // sector 4 untouched
    len = sizeof buf;
    ASSERT_EQ(store.GetPublicKey(buf, &len), 0);
    EXPECT_EQ(Bytes(buf, buf + len), pub);
    len = 100;
    EXPECT_EQ(store.GetPublicKey(buf, &len), 2060);
    EXPECT_EQ(len, 508u);
}

}  // namespace
