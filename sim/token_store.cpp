#include "sim/token_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>

#include "platform/environment.h"
#include "sim/hex.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// Sectors are kept in chunk files of 64 sectors, made when one of their sectors is written.
constexpr std::uint32_t kChunkSectors = 64;
constexpr char kInfoFile[] = "token.conf";
constexpr char kChipFile[] = "chip.bin";
constexpr char kSectorFolder[] = "sectors";
constexpr char kLockFile[] = "store.lock";
constexpr char kHandleFile[] = "handles";
constexpr std::uint32_t kMaxHandle = 32767;

bool ReadFile(const fs::path& path, std::vector<std::uint8_t>* out) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return false;
    std::vector<std::uint8_t> data;
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) out->swap(data);
    return ok;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteFileReplacing(const fs::path& path, const void* data, std::size_t len) {
    fs::path temp = path;
    temp += ".new";
    std::FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, len, f) == len;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(temp, path, ec);
    if (!ok || ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string FormatInfo(const TokenInfo& t) {
    std::string s = "# simulated token\n";
    auto put = [&s](const char* key, const std::string& value) {
        s += key;
        s += " = ";
        s += value;
        s += '\n';
    };
    const std::vector<std::uint8_t> pin(t.hiddenPin.begin(), t.hiddenPin.end());
    put("device_type", std::to_string(t.deviceType));
    put("device_path", t.devicePath);
    put("connected", t.connected ? "1" : "0");
    put("plug_count", std::to_string(t.plugCount));
    put("sector_count", std::to_string(t.sectorCount));
    put("hidden_pin", HexText(pin));
    put("hidden_retry_limit", std::to_string(t.hiddenRetryLimit));
    put("hidden_retries", std::to_string(t.hiddenRetries));
    put("write_protect", std::to_string(t.writeProtect));
    put("knob_hidden_pin_refused", t.hiddenPinRefused ? "1" : "0");
    put("knob_enum_fails", t.enumFails ? "1" : "0");
    put("knob_split", std::to_string(t.splitDepth));
    put("knob_read_fail_from", std::to_string(t.readFailFrom));
    put("knob_write_fail_from", std::to_string(t.writeFailFrom));
    put("knob_fail_call", std::to_string(t.failCall));
    put("knob_call_fault", std::to_string(static_cast<int>(t.callFault)));
    put("call_count", std::to_string(t.callCount));
    put("pending_reply", HexText(t.pendingReply));
    put("pending_splits", std::to_string(t.pendingSplits));
    return s;
}

bool ParseNumber(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

bool ParseInfo(const std::vector<std::uint8_t>& bytes, TokenInfo* out) {
    std::map<std::string, std::string> values;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) return false;
        values[line.substr(0, eq)] = line.substr(eq + 3);
    }
    TokenInfo t;
    std::int64_t v = 0;
    auto number = [&](const char* key, std::int64_t low, std::int64_t high) {
        auto it = values.find(key);
        return it != values.end() && ParseNumber(it->second, low, high, &v);
    };
    std::vector<std::uint8_t> pin, pending;
    if (!number("device_type", INT32_MIN, INT32_MAX)) return false;
    t.deviceType = static_cast<std::int32_t>(v);
    t.devicePath = values["device_path"];
    if (!number("connected", 0, 1)) return false;
    t.connected = v != 0;
    if (!number("plug_count", 0, UINT32_MAX)) return false;
    t.plugCount = static_cast<std::uint32_t>(v);
    if (!number("sector_count", 1, UINT32_MAX)) return false;
    t.sectorCount = static_cast<std::uint32_t>(v);
    if (!ParseHex(values["hidden_pin"], &pin)) return false;
    t.hiddenPin.assign(pin.begin(), pin.end());
    if (!number("hidden_retry_limit", 1, 255)) return false;
    t.hiddenRetryLimit = static_cast<std::uint8_t>(v);
    if (!number("hidden_retries", 0, t.hiddenRetryLimit)) return false;
    t.hiddenRetries = static_cast<std::uint8_t>(v);
    if (!number("write_protect", 0, 255)) return false;
    t.writeProtect = static_cast<std::uint8_t>(v);
    if (!number("knob_hidden_pin_refused", 0, 1)) return false;
    t.hiddenPinRefused = v != 0;
    if (!number("knob_enum_fails", 0, 1)) return false;
    t.enumFails = v != 0;
    if (!number("knob_split", 0, 255)) return false;
    t.splitDepth = static_cast<std::uint32_t>(v);
    if (!number("knob_read_fail_from", -1, UINT32_MAX)) return false;
    t.readFailFrom = v;
    if (!number("knob_write_fail_from", -1, UINT32_MAX)) return false;
    t.writeFailFrom = v;
    // The fail-call knob came later: a record without it has it off.
    auto optional = [&](const char* key, std::int64_t low, std::int64_t high, std::int64_t dflt) {
        v = dflt;
        return values.count(key) == 0 || number(key, low, high);
    };
    if (!optional("knob_fail_call", -1, UINT32_MAX, -1)) return false;
    t.failCall = v;
    if (!optional("knob_call_fault", 0, static_cast<int>(CallFault::kPull), 0)) return false;
    t.callFault = static_cast<CallFault>(v);
    if (!optional("call_count", 0, UINT32_MAX, 0)) return false;
    t.callCount = static_cast<std::uint32_t>(v);
    // Nothing or one reply of the chip: at most 256 data bytes, then the status word.
    if (!ParseHex(values["pending_reply"], &pending) || pending.size() == 1 || pending.size() > 258)
        return false;
    t.pendingReply.swap(pending);
    if (!number("pending_splits", 0, 255)) return false;
    t.pendingSplits = static_cast<std::uint32_t>(v);
    *out = std::move(t);
    return true;
}

}  // namespace

std::string Token::DevicePath() const {
    return info_.devicePath.empty() ? "simtoken/" + name_ : info_.devicePath;
}

std::string Token::ChunkPath(std::uint32_t chunk) const {
    char file[32];
    std::snprintf(file, sizeof file, "c%05u.bin", static_cast<unsigned>(chunk));
    return (fs::path(folder_) / kSectorFolder / file).string();
}

StoreStatus Token::Span(std::uint32_t first, std::uint32_t count, std::int64_t faultFrom,
                        std::uint32_t* end) const {
    if (count == 0) return StoreStatus::kBadArgument;
    if (std::uint64_t{first} + count > info_.sectorCount) return StoreStatus::kOutOfRange;
    *end = first + count;
    if (faultFrom >= 0 && static_cast<std::uint64_t>(faultFrom) < *end) {
        *end = std::max(first, static_cast<std::uint32_t>(faultFrom));
        return StoreStatus::kSectorFault;
    }
    return StoreStatus::kOk;
}

StoreStatus Token::ReadSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    if (!out) return StoreStatus::kBadArgument;
    std::uint32_t end = 0;
    const StoreStatus span = Span(first, count, info_.readFailFrom, &end);
    if (span != StoreStatus::kOk && span != StoreStatus::kSectorFault) return span;
    for (std::uint32_t s = first; s < end;) {
        const std::uint32_t chunk = s / kChunkSectors;
        const std::uint32_t n = std::min(end - s, (chunk + 1) * kChunkSectors - s);
        std::uint8_t* dst = out + std::size_t{s - first} * kSectorSize;
        const std::size_t want = std::size_t{n} * kSectorSize;
        std::memset(dst, 0, want);
        std::FILE* f = std::fopen(ChunkPath(chunk).c_str(), "rb");
        if (f) {
            const long offset = static_cast<long>((s % kChunkSectors) * kSectorSize);
            if (std::fseek(f, offset, SEEK_SET) == 0) std::fread(dst, 1, want, f);
            const bool bad = std::ferror(f) != 0;
            std::fclose(f);
            if (bad) return StoreStatus::kIoError;
        }
        s += n;
    }
    return span;
}

StoreStatus Token::WriteSectors(std::uint32_t first, std::uint32_t count, const std::uint8_t* in) {
    if (!in) return StoreStatus::kBadArgument;
    std::uint32_t end = 0;
    const StoreStatus span = Span(first, count, info_.writeFailFrom, &end);
    if (span != StoreStatus::kOk && span != StoreStatus::kSectorFault) return span;
    std::error_code ec;
    if (end > first) fs::create_directories(fs::path(folder_) / kSectorFolder, ec);
    if (ec) return StoreStatus::kIoError;
    for (std::uint32_t s = first; s < end;) {
        const std::uint32_t chunk = s / kChunkSectors;
        const std::uint32_t n = std::min(end - s, (chunk + 1) * kChunkSectors - s);
        const std::string path = ChunkPath(chunk);
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (!f) f = std::fopen(path.c_str(), "w+b");
        if (!f) return StoreStatus::kIoError;
        bool ok = std::fseek(f, 0, SEEK_END) == 0;
        long size = ok ? std::ftell(f) : -1;
        const long offset = static_cast<long>((s % kChunkSectors) * kSectorSize);
        // Fill a gap up to the first sector written, so a chunk never has holes of unknown content.
        static const std::uint8_t kZeros[kSectorSize] = {};
        while (ok && size >= 0 && size < offset) {
            const std::size_t fill = std::min<std::size_t>(sizeof kZeros, offset - size);
            ok = std::fwrite(kZeros, 1, fill, f) == fill;
            size += static_cast<long>(fill);
        }
        const std::size_t len = std::size_t{n} * kSectorSize;
        ok = ok && size >= 0 && std::fseek(f, offset, SEEK_SET) == 0 &&
             std::fwrite(in + std::size_t{s - first} * kSectorSize, 1, len, f) == len;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return StoreStatus::kIoError;
        s += n;
    }
    return span;
}

StoreStatus Token::ZeroSectors(std::uint32_t first, std::uint32_t count) {
    std::uint32_t end = 0;
    const StoreStatus span = Span(first, count, info_.writeFailFrom, &end);
    if (span != StoreStatus::kOk && span != StoreStatus::kSectorFault) return span;
    static const std::uint8_t kZeros[kChunkSectors * kSectorSize] = {};
    std::error_code ec;
    for (std::uint32_t s = first; s < end;) {
        const std::uint32_t chunk = s / kChunkSectors;
        const std::uint32_t n = std::min(end - s, (chunk + 1) * kChunkSectors - s);
        const std::string path = ChunkPath(chunk);
        if (n == kChunkSectors) {
            fs::remove(path, ec);
            if (ec) return StoreStatus::kIoError;
        } else if (fs::exists(path, ec)) {
            const StoreStatus status = WriteSectors(s, n, kZeros);
            if (status != StoreStatus::kOk) return status;
        }
        s += n;
    }
    return span;
}

std::vector<std::uint32_t> Token::WrittenSectors() const {
    std::vector<std::uint32_t> sectors;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder_) / kSectorFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        unsigned chunk = 0;
        char tail = 0;
        if (std::sscanf(file.c_str(), "c%u.bi%c", &chunk, &tail) != 2 || tail != 'n') continue;
        std::vector<std::uint8_t> data;
        if (!ReadFile(it->path(), &data)) continue;
        for (std::size_t i = 0; i * kSectorSize < data.size(); ++i) {
            const std::size_t len =
                std::min<std::size_t>(kSectorSize, data.size() - i * kSectorSize);
            const std::uint8_t* p = data.data() + i * kSectorSize;
            if (std::any_of(p, p + len, [](std::uint8_t b) { return b != 0; }))
                sectors.push_back(static_cast<std::uint32_t>(chunk * kChunkSectors + i));
        }
    }
    std::sort(sectors.begin(), sectors.end());
    return sectors;
}

Chip* Token::chip() {
    if (chip_) return chip_.get();
    std::vector<std::uint8_t> data;
    std::unique_ptr<Chip> chip(new (std::nothrow) Chip);
    if (!chip || !ReadFile(fs::path(folder_) / kChipFile, &data) ||
        !Chip::Deserialize(data.data(), data.size(), chip.get()))
        return nullptr;
    chip_ = std::move(chip);
    return chip_.get();
}

void Token::ReplaceChip(const Chip& chip) {
    chip_.reset(new Chip(chip));
    chipChanged_ = true;
}

StoreStatus Token::ResetCard(std::vector<std::uint8_t>* reply) {
    Chip* c = chip();
    if (!c) return StoreStatus::kIoError;
    info_.pendingReply.clear();
    info_.pendingSplits = 0;
    *reply = c->Reset();
    chipChanged_ = true;
    return StoreStatus::kOk;
}

StoreStatus Token::Exchange(const std::uint8_t* apdu, std::size_t len,
                            std::vector<std::uint8_t>* reply) {
    if (!apdu || len == 0) return StoreStatus::kBadArgument;
    const bool getResponse =
        len >= 4 && apdu[0] == 0x00 && apdu[1] == 0xC0 && apdu[2] == 0x00 && apdu[3] == 0x00;
    std::vector<std::uint8_t>& pending = info_.pendingReply;
    if (getResponse && pending.size() >= 2) {
        const std::size_t available = pending.size() - 2;
        if (info_.pendingSplits > 0) {
            --info_.pendingSplits;
            *reply = {0x61, static_cast<std::uint8_t>(available)};
            return StoreStatus::kOk;
        }
        std::size_t le = len >= 5 ? apdu[4] : 0;
        if (le == 0) le = 256;
        if (le >= available) {
            reply->swap(pending);
            pending.clear();
        } else {
            reply->assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(le));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(le));
            reply->push_back(0x61);
            reply->push_back(static_cast<std::uint8_t>(available - le));
        }
        return StoreStatus::kOk;
    }
    // GET RESPONSE belongs to the transport; with nothing held back the chip never sees it.
    if (getResponse) {
        *reply = {0x69, 0x85};
        return StoreStatus::kOk;
    }
    pending.clear();
    info_.pendingSplits = 0;
    Chip* c = chip();
    if (!c) return StoreStatus::kIoError;
    *reply = c->Transmit(apdu, len);
    chipChanged_ = true;
    if (info_.splitDepth > 0 && reply->size() > 2) {
        pending.swap(*reply);
        info_.pendingSplits = info_.splitDepth - 1;
        *reply = {0x61, static_cast<std::uint8_t>(pending.size() - 2)};
    }
    return StoreStatus::kOk;
}

StoreStatus Token::Commit() {
    const std::string text = FormatInfo(info_);
    if (text != storedInfo_) {
        if (!WriteFileReplacing(fs::path(folder_) / kInfoFile, text.data(), text.size()))
            return StoreStatus::kIoError;
        storedInfo_ = text;
    }
    if (chip_ && chipChanged_) {
        std::vector<std::uint8_t> data;
        chip_->Serialize(&data);
        if (!WriteFileReplacing(fs::path(folder_) / kChipFile, data.data(), data.size()))
            return StoreStatus::kIoError;
        chipChanged_ = false;
    }
    return StoreStatus::kOk;
}

std::string StoreDirectory() {
    std::string dir;
    if (platform::GetEnvironmentText("SIMTOKEN_DIR", &dir)) return dir;
    // Windows has LOCALAPPDATA (or at least USERPROFILE); elsewhere HOME.
    if (platform::GetEnvironmentText("LOCALAPPDATA", &dir) ||
        platform::GetEnvironmentText("USERPROFILE", &dir))
        return (fs::path(dir) / "simtoken").string();
    if (platform::GetEnvironmentText("HOME", &dir)) return (fs::path(dir) / ".simtoken").string();
    return ".simtoken";
}

TokenStore::TokenStore(const std::string& directory) : directory_(directory) {
    std::error_code ec;
    fs::create_directories(directory_, ec);
    if (ec) return;
    lock_.reset(new (std::nothrow) platform::FileLock((fs::path(directory_) / kLockFile).string()));
}

bool TokenStore::IsValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::vector<std::string> TokenStore::List() const {
    std::vector<std::string> names;
    if (!IsHeld()) return names;
    std::error_code ec;
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsValidName(name) && fs::is_regular_file(it->path() / kInfoFile, ec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

StoreStatus TokenStore::Open(const std::string& name, std::unique_ptr<Token>* out) const {
    if (!IsHeld()) return StoreStatus::kNoStore;
    if (!IsValidName(name)) return StoreStatus::kBadName;
    const fs::path folder = fs::path(directory_) / name;
    std::vector<std::uint8_t> text;
    if (!ReadFile(folder / kInfoFile, &text)) return StoreStatus::kNoToken;
    std::unique_ptr<Token> token(new (std::nothrow) Token(folder.string(), name));
    if (!token) return StoreStatus::kIoError;
    if (!ParseInfo(text, &token->info_)) return StoreStatus::kIoError;
    token->storedInfo_.assign(text.begin(), text.end());
    *out = std::move(token);
    return StoreStatus::kOk;
}

StoreStatus TokenStore::OpenPlugged(const std::string& name, std::uint32_t plugCount,
                                    std::unique_ptr<Token>* out) const {
    std::unique_ptr<Token> token;
    const StoreStatus status = Open(name, &token);
    if (status != StoreStatus::kOk) return status;
    if (!token->info().connected || token->info().plugCount != plugCount)
        return StoreStatus::kAbsent;
    *out = std::move(token);
    return StoreStatus::kOk;
}

StoreStatus TokenStore::Create(const std::string& name, const TokenInfo& info,
                               const Chip& chip) const {
    if (!IsHeld()) return StoreStatus::kNoStore;
    if (!IsValidName(name)) return StoreStatus::kBadName;
    const fs::path folder = fs::path(directory_) / name;
    std::error_code ec;
    if (fs::exists(folder, ec)) return StoreStatus::kExists;
    if (!fs::create_directory(folder, ec)) return StoreStatus::kIoError;
    Token token(folder.string(), name);
    token.info_ = info;
    token.ReplaceChip(chip);
    const StoreStatus status = token.Commit();
    if (status != StoreStatus::kOk) fs::remove_all(folder, ec);
    return status;
}

StoreStatus TokenStore::Delete(const std::string& name) const {
    if (!IsHeld()) return StoreStatus::kNoStore;
    if (!IsValidName(name)) return StoreStatus::kBadName;
    const fs::path folder = fs::path(directory_) / name;
    std::error_code ec;
    if (!fs::is_regular_file(folder / kInfoFile, ec)) return StoreStatus::kNoToken;
    fs::remove_all(folder, ec);
    return ec ? StoreStatus::kIoError : StoreStatus::kOk;
}

std::uint32_t TokenStore::NextHandle() const {
    const fs::path path = fs::path(directory_) / kHandleFile;
    std::vector<std::uint8_t> text;
    std::int64_t last = 0;
    if (ReadFile(path, &text))
        ParseNumber(std::string(text.begin(), text.end()), 0, kMaxHandle, &last);
    const std::uint32_t next = static_cast<std::uint32_t>(last % kMaxHandle) + 1;
    const std::string out = std::to_string(next);
    WriteFileReplacing(path, out.data(), out.size());
    return next;
}

}  // namespace sim
