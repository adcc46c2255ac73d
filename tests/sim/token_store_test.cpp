// The token store below both stand-ins: records on the hidden area, the token's own record on
// disk, handle numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/hidden_area.h"
#include "sim/token_store.h"
#include "token_fixture.h"

namespace {

using namespace sim;

std::unique_ptr<Token> OpenToken(const TokenStore& store, const char* name) {
    std::unique_ptr<Token> token;
    EXPECT_EQ(store.Open(name, &token), StoreStatus::kOk);
    return token;
}

TEST(TokenStore, RecordsTakeTheSectorsTheirLengthNeeds) {
    simtest::TempStore temp;
    simtest::CreateToken("a");
    TokenStore store;
    std::unique_ptr<Token> token = OpenToken(store, "a");
    ASSERT_TRUE(token);
    // Length, sectors used, and the data bytes in the last sector.
    struct Case {
        std::uint32_t len, sectors;
    } cases[] = {{0, 1}, {72, 1}, {508, 1}, {509, 2}, {1020, 2}, {1021, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        std::vector<std::uint8_t> data(c.len);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i % 251 + 1);
        // A marker after the record shows how far it reached.
        std::vector<std::uint8_t> marker(512, 0xCC);
        ASSERT_EQ(token->WriteSectors(100 + c.sectors, 1, marker.data()), StoreStatus::kOk);
        std::vector<std::uint8_t> dirty(3 * 512, 0xDD);
        ASSERT_EQ(token->WriteSectors(100, c.sectors, dirty.data()), StoreStatus::kOk);
        ASSERT_EQ(WriteHiddenRecord(*token, 100, data.data(), c.len), StoreStatus::kOk);

        std::vector<std::uint8_t> image((c.sectors + 1) * 512);
        ASSERT_EQ(token->ReadSectors(100, c.sectors + 1, image.data()), StoreStatus::kOk);
        std::vector<std::uint8_t> expected(c.sectors * 512, 0);
        expected[0] = static_cast<std::uint8_t>(c.len);
        expected[1] = static_cast<std::uint8_t>(c.len >> 8);
        std::copy(data.begin(), data.end(), expected.begin() + 4);
        expected.insert(expected.end(), marker.begin(), marker.end());
        EXPECT_EQ(image, expected);

        std::vector<std::uint8_t> back;
        ASSERT_EQ(ReadHiddenRecord(*token, 100, &back), StoreStatus::kOk);
        EXPECT_EQ(back, data);
    }
    // A stored length that runs past the area is refused.
    std::vector<std::uint8_t> bogus(512, 0xFF);
    ASSERT_EQ(token->WriteSectors(200, 1, bogus.data()), StoreStatus::kOk);
    std::vector<std::uint8_t> back;
    EXPECT_EQ(ReadHiddenRecord(*token, 200, &back), StoreStatus::kBadArgument);
}

TEST(TokenStore, ZeroingDropsWholeChunksAndKeepsNeighbours) {
    simtest::TempStore temp;
    simtest::CreateToken("a");
    TokenStore store;
    std::unique_ptr<Token> token = OpenToken(store, "a");
    ASSERT_TRUE(token);
    std::vector<std::uint8_t> ones(200 * 512, 1);
    ASSERT_EQ(token->WriteSectors(50, 200, ones.data()), StoreStatus::kOk);
    // Sectors 64 to 191 fill two whole chunks; 60-63 and 192-199 share chunks with kept sectors.
    ASSERT_EQ(token->ZeroSectors(60, 140), StoreStatus::kOk);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t s = 50; s < 60; ++s) expected.push_back(s);
    for (std::uint32_t s = 200; s < 250; ++s) expected.push_back(s);
    EXPECT_EQ(token->WrittenSectors(), expected);
    // The write fault knob stops a wipe where it stops a write.
    token->info().writeFailFrom = 220;
    EXPECT_EQ(token->ZeroSectors(210, 20), StoreStatus::kSectorFault);
    token->info().writeFailFrom = -1;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](std::uint32_t s) { return s >= 210 && s < 220; }),
                   expected.end());
    EXPECT_EQ(token->WrittenSectors(), expected);
    EXPECT_EQ(token->ZeroSectors(0, kDefaultSectorCount + 1), StoreStatus::kOutOfRange);
}

TEST(TokenStore, TokenRecordSurvivesOnDisk) {
    simtest::TempStore temp;
    simtest::CreateToken("a");
    {
        TokenStore store;
        std::unique_ptr<Token> token = OpenToken(store, "a");
        ASSERT_TRUE(token);
        TokenInfo& t = token->info();
        t.hiddenPin = std::string("p = q\n\x01", 7);  // any bytes
        t.writeProtect = 0xFF;
        t.readFailFrom = 1224099;
        t.splitDepth = 3;
        t.pendingReply = {1, 2, 0x90, 0x00};
        t.devicePath = "\\\\?\\usb#a b";
        ASSERT_EQ(token->Commit(), StoreStatus::kOk);
    }
    const TokenInfo t = simtest::ReadInfo("a");
    EXPECT_EQ(t.hiddenPin, std::string("p = q\n\x01", 7));
    EXPECT_EQ(t.writeProtect, 0xFF);
    EXPECT_EQ(t.readFailFrom, 1224099);
    EXPECT_EQ(t.writeFailFrom, -1);
    EXPECT_EQ(t.splitDepth, 3u);
    EXPECT_EQ(t.pendingReply, (std::vector<std::uint8_t>{1, 2, 0x90, 0x00}));
    EXPECT_EQ(t.devicePath, "\\\\?\\usb#a b");

    // A record whose hidden-area tries or held reply make no sense is unreadable, not taken as it
    // stands.
    const std::string path = temp.dir() + "/a/token.conf";
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string bads[] = {"hidden_retry_limit = 0\n", "hidden_retries = 11\n",
                                "pending_reply = 90\n",
                                "pending_reply = " + std::string(2 * 259, 'A') + "\n"};
    for (const std::string& bad : bads) {
        const std::string key = bad.substr(0, bad.find('='));
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        std::string broken = text;
        broken.replace(at, text.find('\n', at) + 1 - at, bad);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << broken;
        TokenStore store;
        std::unique_ptr<Token> token;
        EXPECT_EQ(store.Open("a", &token), StoreStatus::kIoError) << bad;
    }
}

TEST(TokenStore, NamesHandlesAndDeletion) {
    simtest::TempStore temp;
    TokenStore store;
    ASSERT_TRUE(store.IsHeld());
    Chip chip;
    const std::uint8_t serial[8] = {};
    ASSERT_TRUE(Chip::CreateBlank(Chip::kModel200, serial, false, &chip));
    EXPECT_EQ(store.Create("", TokenInfo(), chip), StoreStatus::kBadName);
    EXPECT_EQ(store.Create("../x", TokenInfo(), chip), StoreStatus::kBadName);
    EXPECT_EQ(store.Create(std::string(65, 'a'), TokenInfo(), chip), StoreStatus::kBadName);
    EXPECT_EQ(store.Create("b-1", TokenInfo(), chip), StoreStatus::kOk);
    EXPECT_EQ(store.Create("a_2", TokenInfo(), chip), StoreStatus::kOk);
    EXPECT_EQ(store.Create("a_2", TokenInfo(), chip), StoreStatus::kExists);
    EXPECT_EQ(store.List(), (std::vector<std::string>{"a_2", "b-1"}));
    EXPECT_EQ(store.Delete("a_2"), StoreStatus::kOk);
    EXPECT_EQ(store.Delete("a_2"), StoreStatus::kNoToken);
    std::unique_ptr<Token> token;
    EXPECT_EQ(store.Open("a_2", &token), StoreStatus::kNoToken);

    // Handles count on across processes (a file in the store) and wrap within 1 to 32767.
    const std::uint32_t first = store.NextHandle();
    EXPECT_EQ(store.NextHandle(), first + 1);
    std::FILE* f = std::fopen((temp.dir() + "/handles").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("32767", f);
    std::fclose(f);
    EXPECT_EQ(store.NextHandle(), 1u);
}

}  // namespace
