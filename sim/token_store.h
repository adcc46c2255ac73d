// The simulated tokens on disk. One token is one folder under the store directory; every access
// from any process holds the store's file lock for the length of one call, and nothing of a token
// lives only in the memory of a loaded library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "sim/chip.h"

namespace sim {

constexpr std::uint32_t kSectorSize = 512;
// The hidden-area map reaches sector 1,224,099.
constexpr std::uint32_t kDefaultSectorCount = 1224100;
constexpr std::uint8_t kDefaultHiddenRetryLimit = 10;
// The query library's default hidden-area PIN, so a fresh token opens without settings.
constexpr char kDefaultHiddenPin[] = "w5tbq9xn0rdk3hvm7pjf2ysg8ucz4lae";

// What the fail-call knob does to the SDK call it names.
enum class CallFault { kRefuse, kLoseAnswer, kPull };

enum class StoreStatus {
    kOk,
    kNoStore,      // the store directory or its lock cannot be had
    kNoToken,      // no token of that name
    kExists,       // a token of that name exists already
    kBadName,      // token names are 1 to 64 of A-Z a-z 0-9 _ -
    kBadArgument,  // sector range, lengths, values
    kAbsent,       // the token is unplugged (or was re-plugged since the caller opened it)
    kOutOfRange,   // sectors beyond the configured size
    kSectorFault,  // the sector fault knob
    kIoError,      // a file of the token cannot be read or written
};

// Everything of a token but its sectors and its chip; stored as "token.conf".
struct TokenInfo {
    std::int32_t deviceType = 400;
    std::string devicePath;  // empty: "simtoken/<name>"
    bool connected = true;
    // Counts the pluggings; a handle opened before an unplug stays dead after the next plug.
    std::uint32_t plugCount = 1;
    std::uint32_t sectorCount = kDefaultSectorCount;
    std::string hiddenPin = kDefaultHiddenPin;
    std::uint8_t hiddenRetryLimit = kDefaultHiddenRetryLimit;  // 1 to 255 tries
    std::uint8_t hiddenRetries = kDefaultHiddenRetryLimit;     // left; 0 blocks the PIN
    std::uint8_t writeProtect = 0;

    // Fault knobs of the token (the chip keeps its own).
    bool hiddenPinRefused = false;
    bool enumFails = false;
    std::uint32_t splitDepth =
        0;  // reply with data: this many bare 61xx before GET RESPONSE gives it
    std::int64_t readFailFrom = -1;  // a read reaching this sector fails there; -1 none
    std::int64_t writeFailFrom = -1;
    // Counts the SDK calls that reach the token while it is 0 or more (-1 off); the call whose
    // number (from 1) it holds gets callFault.
    std::int64_t failCall = -1;
    CallFault callFault = CallFault::kRefuse;
    std::uint32_t callCount = 0;

    // A reply held back for GET RESPONSE (data and status word), and the bare 61xx still to come.
    std::vector<std::uint8_t> pendingReply;
    std::uint32_t pendingSplits = 0;
};

class TokenStore;

// One token inside a held store. Changes reach the disk with Commit (sectors at once).
class Token {
public:
    const std::string& name() const { return name_; }
    TokenInfo& info() { return info_; }
    const TokenInfo& info() const { return info_; }
    std::string DevicePath() const;

    // Whole sectors; count * kSectorSize bytes. Unwritten sectors read as zeros. With a fault knob
    // the sectors before the faulty one are read (written) and kSectorFault is answered.
    StoreStatus ReadSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out);
    StoreStatus WriteSectors(std::uint32_t first, std::uint32_t count, const std::uint8_t* in);
    // Writes zeros over the sectors, as WriteSectors would, without making room for them.
    StoreStatus ZeroSectors(std::uint32_t first, std::uint32_t count);
    // The sectors that hold anything but zeros, in increasing order.
    std::vector<std::uint32_t> WrittenSectors() const;

    // The chip as stored; loaded on first use. Null when its state cannot be read.
    Chip* chip();
    void ReplaceChip(const Chip& chip);

    // Card reset: answer to reset and 90 00, or the reset fault's status word alone.
    StoreStatus ResetCard(std::vector<std::uint8_t>* reply);
    // One APDU: reply data then SW1 SW2, with replies split into 61xx / GET RESPONSE when the knob
    // asks for it.
    StoreStatus Exchange(const std::uint8_t* apdu, std::size_t len,
                         std::vector<std::uint8_t>* reply);

    StoreStatus Commit();

private:
    friend class TokenStore;
    Token(std::string folder, std::string name)
        : folder_(std::move(folder)), name_(std::move(name)) {}
    std::string ChunkPath(std::uint32_t chunk) const;
    // Checks a sector range against the size and a fault knob; *end is where the work stops.
    StoreStatus Span(std::uint32_t first, std::uint32_t count, std::int64_t faultFrom,
                     std::uint32_t* end) const;

    std::string folder_;
    std::string name_;
    TokenInfo info_;
    std::string storedInfo_;  // token.conf as read, so an unchanged record is not rewritten
    std::unique_ptr<Chip> chip_;
    bool chipChanged_ = false;
};

// The store directory: SIMTOKEN_DIR, else a folder "simtoken" in the user's local application data
// (Windows) or ".simtoken" in the home folder.
std::string StoreDirectory();

// Holds the store's lock while it lives. The lock excludes other threads of the same process too,
// so a caller holding a TokenStore must not call into a stand-in library meanwhile.
class TokenStore {
public:
    explicit TokenStore(const std::string& directory = StoreDirectory());
    bool IsHeld() const { return lock_ && lock_->IsHeld(); }
    const std::string& directory() const { return directory_; }

    std::vector<std::string> List() const;  // in name order
    StoreStatus Open(const std::string& name, std::unique_ptr<Token>* out) const;
    // As Open, for a caller that opened the token while it had been plugged plugCount times:
    // kAbsent once it is unplugged or was plugged again since.
    StoreStatus OpenPlugged(const std::string& name, std::uint32_t plugCount,
                            std::unique_ptr<Token>* out) const;
    StoreStatus Create(const std::string& name, const TokenInfo& info, const Chip& chip) const;
    StoreStatus Delete(const std::string& name) const;

    // A handle value no other open has had lately: 1 to 32767, counting on across processes.
    std::uint32_t NextHandle() const;

    static bool IsValidName(const std::string& name);

private:
    std::string directory_;
    std::unique_ptr<platform::FileLock> lock_;
};

}  // namespace sim
