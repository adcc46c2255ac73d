/*
 * Builds the simulated tokens that the tests then open through the device layer. Creating the
 * chips and personalising them happens once per process, in a shared store; each CSimTokens object
 * copies tokens from there into a store of its own, so a test's changes stay out of the others'
 * way. Direct edits and inspections go through Change, which opens the token, runs a callback on
 * it and commits. SIMTOKEN_DIR is the state shared with the library: it names the store in use, so
 * the order in which it is set matters.
 */
#include "sim_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "device/ukey_device.h"
#include "invoicekey/tool/provision.h"
#include "platform/environment.h"
#include "platform/random.h"
#include "sim/chip.h"
#include "sim/chip_keys.h"
#include "sim/hex.h"
#include "sim/hidden_area.h"

namespace fs = std::filesystem;

namespace keytest {

namespace {

// The random part keeps test programs that run at the same time in separate folders.
std::string TempFolder(const char* tag) {
    std::uint8_t random[6];
    platform::SecureRandomBytes(random, sizeof random);
    const fs::path p = fs::temp_directory_path() / (tag + sim::HexText(random, sizeof random));
    fs::create_directories(p);
    return p.string();
}

// The name serves both as the token's name in the issued store and as the folder that Add copies,
// so the two uses must agree.
const char* IssueName(Issue issue) {
    switch (issue) {
        case Issue::kBlank:
            return "blank";
        case Issue::kKeyOnly:
            return "keyonly";
        case Issue::kSigner:
            return "signer";
    }
    return "";
}

// A file that cannot be opened gives an empty vector; the caller checks for that instead of an
// error code.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Plugs in the token of that name and unplugs every other one of the store.
void PlugOnly(const std::string& dir, const std::string& plugged) {
    // The store object ends with this function, so its lock is given back before the caller goes
    // on to the SDK.
    const sim::TokenStore store(dir);
    for (const std::string& name : store.List()) {
        std::unique_ptr<sim::Token> token;
        ASSERT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
        token->info().connected = name == plugged;
        ASSERT_EQ(token->Commit(), sim::StoreStatus::kOk);
    }
}

// Issues the three tokens once per program, in a store of their own.
const std::string& IssuedStore() {
    // The initialiser of the static runs on the first call only; later calls return the same
    // folder with the tokens already issued.
    static const std::string dir = [] {
        const std::string d = TempFolder("tollvane-issued-");
        // UKeyOpenDevice takes no path, so this variable is what leads it to the store being
        // filled.
        platform::SetEnvironmentText("SIMTOKEN_DIR", d.c_str());
        sim::InitCrypto();
        sim::CardKeyMaterial material;
        EXPECT_TRUE(sim::LoadCardKeyMaterial(TestDataFile("card-keys.conf"), &material));
        const std::vector<unsigned char> cert = ReadAll(TestDataFile("app-cert.pem"));
        EXPECT_FALSE(cert.empty());
        std::uint8_t serial[8] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};
        for (Issue issue : {Issue::kBlank, Issue::kKeyOnly, Issue::kSigner}) {
            sim::Chip chip;
            // Raised before each use, so the three chips end in 0x94, 0x95 and 0x96 and no two
            // share a serial number.
            ++serial[7];
            EXPECT_TRUE(sim::Chip::CreateBlank(sim::Chip::kModel100, serial, false, &chip));
            EXPECT_TRUE(chip.ProvisionTransferKey(material));
            sim::TokenInfo info;
            // Created unplugged, so that PlugOnly can present one token at a time below.
            info.connected = false;
            EXPECT_EQ(sim::TokenStore(d).Create(IssueName(issue), info, chip),
                      sim::StoreStatus::kOk);
        }
        // One token plugged in at a time, personalised through the card library; the store's
        // lock is not held meanwhile, since the SDK takes it.
        for (Issue issue : {Issue::kKeyOnly, Issue::kSigner}) {
            PlugOnly(d, IssueName(issue));
            UKeyHandle handle = nullptr;
            EXPECT_EQ(UKeyOpenDevice(&handle), 0);
            std::int32_t handle32 = 0;
            EXPECT_TRUE(UKeyHandleTo32(handle, &handle32));
            const char* step = "";
            // The certificate is the only difference between the two personalised tokens: kKeyOnly
            // goes through the same call with an empty one. A kBlank token skips this loop and
            // keeps just its transfer key.
            EXPECT_EQ(
                ProvisionCard(handle32,
                              issue == Issue::kSigner ? cert : std::vector<unsigned char>(), &step),
                0)
                << step;
            UKeyCloseDevice(handle);
        }
        PlugOnly(d, "");
        return d;
    }();
    return dir;
}

}  // namespace

std::string TestDataFile(const char* name) {
    return std::string(INVOICEKEY_TEST_DATA) + "/" + name;
}

CSimTokens::CSimTokens() {
    platform::SetEnvironmentText("TOKEN_SETTINGS", TestDataFile("card-keys.conf").c_str());
    IssuedStore();
    // The store lies one level below the root, which leaves the root free for the backups and
    // settings files that tests write.
    root_ = TempFolder("tollvane-test-");
    dir_ = (fs::path(root_) / "store").string();
    fs::create_directories(dir_);
    // Must follow IssuedStore, whose first call points the variable at the shared store; set
    // earlier, it would be overwritten and the test would work on the issued tokens themselves.
    platform::SetEnvironmentText("SIMTOKEN_DIR", dir_.c_str());
}

CSimTokens::~CSimTokens() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void CSimTokens::Add(const std::string& name, Issue issue, const KeyInfo& info) {
    std::error_code ec;
    fs::copy(fs::path(IssuedStore()) / IssueName(issue), fs::path(dir_) / name,
             fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The copy arrives unplugged, as it was issued. The record is written as the plain memory
    // image of KeyInfo, sizeof info bytes long.
    Change(name, [&](sim::Token& token) {
        token.info().connected = true;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&info);
        ASSERT_EQ(sim::WriteHiddenRecord(token, hidearea::kKeyInfoSector, p, sizeof info),
                  sim::StoreStatus::kOk);
    });
}

void CSimTokens::Change(const std::string& name, const std::function<void(sim::Token&)>& f) {
    sim::TokenStore store(dir_);
    ASSERT_TRUE(store.IsHeld());
    std::unique_ptr<sim::Token> token;
    ASSERT_EQ(store.Open(name, &token), sim::StoreStatus::kOk);
    // A fatal assertion inside f returns from f only, so the commit below still runs and stores
    // whatever f changed up to that point.
    f(*token);
    ASSERT_EQ(token->Commit(), sim::StoreStatus::kOk);
}

std::vector<std::uint8_t> CSimTokens::Sectors(const std::string& name, std::uint32_t first,
                                              std::uint32_t count) {
    std::vector<std::uint8_t> out(std::size_t{count} * hidearea::kSectorSize);
    Change(name, [&](sim::Token& token) {
        // A read fault armed by the test would also hit this direct read. It is set aside and put
        // back before Change commits, so looking at the sectors leaves the knob as it was.
        const std::int64_t fault = token.info().readFailFrom;
        token.info().readFailFrom = -1;
        EXPECT_EQ(token.ReadSectors(first, count, out.data()), sim::StoreStatus::kOk);
        token.info().readFailFrom = fault;
    });
    return out;
}

std::vector<std::uint8_t> CSimTokens::StoredRecord(const std::string& name) {
    std::vector<std::uint8_t> out;
    Change(name, [&](sim::Token& token) {
        EXPECT_EQ(sim::ReadHiddenRecord(token, hidearea::kKeyInfoSector, &out),
                  sim::StoreStatus::kOk);
    });
    return out;
}

sim::TokenInfo CSimTokens::Info(const std::string& name) {
    sim::TokenInfo info;
    Change(name, [&](sim::Token& token) { info = token.info(); });
    return info;
}

}  // namespace keytest
