// simtoken: creates, prepares, inspects and changes simulated tokens. Run without arguments for
// the list of commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "sim/chip.h"
#include "sim/chip_keys.h"
#include "sim/device_types.h"
#include "sim/hex.h"
#include "sim/hidden_area.h"
#include "sim/token_store.h"

namespace {

using namespace sim;

const char kUsage[] =
    "usage: simtoken [--dir DIR] COMMAND NAME [OPTIONS]\n"
    "The store directory is DIR, else SIMTOKEN_DIR, else the per-user default.\n"
    "  create NAME [--model 100|200] [--serial HEX16] [--placeholder] [--state N]\n"
    "              [--hidden-pin TEXT] [--hidden-retries N] [--device-type CODE] [--path PATH]\n"
    "              [--sectors N] [--unplugged] [--keys FILE] [--no-transfer-key]\n"
    "  prepare NAME [--max-inv-count N] [--version N] [--pubkey-flag C] [--inv-count N]\n"
    "              [--upload-count N] [--auth-count N] [--cursor N] [--last-upload-date T]\n"
    "              [--first-inv-date T] [--last-inv-date T]\n"
    "  set NAME [--hidden-pin TEXT] [--hidden-retries N] [--device-type CODE] [--path PATH]\n"
    "              [--sectors N] [--write-protect N] [--state N]\n"
    "  knob NAME SETTING...   hidden-pin-refused=0|1  enum-fails=0|1  split=N\n"
    "              reset-sw=HEX4|off  command-sw=HEADERPREFIX:SW  command-sw=off\n"
    "              read-fail-from=N|off  write-fail-from=N|off  fixed-challenge=HEX16|off\n"
    "              fail-call=N:refuse|N:lose|N:pull|count|off  clear\n"
    "  plug NAME | unplug NAME\n"
    "  read NAME FIRST [COUNT] [--file F]     sectors as hex, or raw into F\n"
    "  write NAME FIRST (--hex HEX | --file F) bytes from sector FIRST, zero-filled to a sector\n"
    "  write-record NAME SECTOR (--hex HEX | --file F)   a length-prefixed record\n"
    "  apdu NAME HEX | reset NAME             talk to the chip, print the reply\n"
    "  show NAME | list | delete NAME\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "simtoken: %s\n", message.c_str());
    return 2;
}

const char* StatusText(StoreStatus s) {
    switch (s) {
        case StoreStatus::kOk:
            return "ok";
        case StoreStatus::kNoStore:
            return "the store directory cannot be used";
        case StoreStatus::kNoToken:
            return "no such token";
        case StoreStatus::kExists:
            return "a token of that name exists";
        case StoreStatus::kBadName:
            return "token names are 1 to 64 of A-Z a-z 0-9 _ -";
        case StoreStatus::kBadArgument:
            return "bad argument";
        case StoreStatus::kAbsent:
            return "token unplugged";
        case StoreStatus::kOutOfRange:
            return "sectors beyond the hidden area";
        case StoreStatus::kSectorFault:
            return "sector fault (knob)";
        case StoreStatus::kIoError:
            return "token image cannot be read or written";
    }
    return "?";
}

// Options after the command's positional arguments: "--name value" pairs and "--flag" switches.
class Options {
public:
    bool Parse(const std::vector<std::string>& args, std::size_t from,
               const std::vector<std::string>& flags) {
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a.compare(0, 2, "--") != 0) return Bad("unexpected argument " + a);
            if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                values_[a] = "1";
            } else if (i + 1 < args.size()) {
                values_[a] = args[++i];
            } else {
                return Bad("missing value for " + a);
            }
        }
        return true;
    }
    bool Has(const char* name) const { return values_.count(name) != 0; }
    std::string Text(const char* name, const std::string& fallback = "") const {
        auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second;
    }
    // A decimal number within [low, high]; the fallback when the option is absent.
    bool Number(const char* name, long long low, long long high, long long* out) const {
        auto it = values_.find(name);
        if (it == values_.end()) return true;
        char* end = nullptr;
        const long long v = std::strtoll(it->second.c_str(), &end, 10);
        if (it->second.empty() || *end || v < low || v > high)
            return Bad(std::string(name) + " must be a number from " + std::to_string(low) +
                       " to " + std::to_string(high));
        *out = v;
        return true;
    }
    bool CheckKnown(const std::vector<std::string>& known) const {
        for (const auto& kv : values_)
            if (std::find(known.begin(), known.end(), kv.first) == known.end())
                return Bad("unknown option " + kv.first);
        return true;
    }

private:
    static bool Bad(const std::string& message) {
        Fail(message);
        return false;
    }
    std::map<std::string, std::string> values_;
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buf[4096];
    std::size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// The bytes of --hex or --file.
bool InputBytes(const Options& o, std::vector<std::uint8_t>* out) {
    if (o.Has("--hex") == o.Has("--file")) return Fail("give --hex or --file"), false;
    if (o.Has("--hex")) {
        if (!ParseHex(o.Text("--hex"), out)) return Fail("--hex: not hexadecimal"), false;
        return true;
    }
    if (!ReadWholeFile(o.Text("--file"), out))
        return Fail("cannot read " + o.Text("--file")), false;
    return true;
}

// A serial that stays the same for a name: FNV-1a of the name.
void SerialFromName(const std::string& name, std::uint8_t out[8]) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(h >> (56 - 8 * i));
}

// Options shared by create and set that change the token's own record.
bool ApplyTokenOptions(const Options& o, TokenInfo* t) {
    long long v = 0;
    if (o.Has("--hidden-pin")) {
        const std::string pin = o.Text("--hidden-pin");
        if (pin.empty() || pin.size() > 255)
            return Fail("--hidden-pin: 1 to 255 characters"), false;
        t->hiddenPin = pin;
        t->hiddenRetries = t->hiddenRetryLimit;
    }
    v = t->hiddenRetryLimit;
    if (!o.Number("--hidden-retries", 1, 255, &v)) return false;
    if (o.Has("--hidden-retries"))
        t->hiddenRetryLimit = t->hiddenRetries = static_cast<std::uint8_t>(v);
    v = t->deviceType;
    if (!o.Number("--device-type", 1, 0x7FFFFFFF, &v)) return false;
    if (!DeviceTypeName(static_cast<std::int32_t>(v)))
        return Fail("--device-type: one of 400 410 450 500 550 800 850"), false;
    t->deviceType = static_cast<std::int32_t>(v);
    if (o.Has("--path")) {
        const std::string path = o.Text("--path");
        if (path.empty() || path.size() > 259) return Fail("--path: 1 to 259 characters"), false;
        t->devicePath = path;
    }
    v = t->sectorCount;
    if (!o.Number("--sectors", 1, 0xFFFFFFFFll, &v)) return false;
    t->sectorCount = static_cast<std::uint32_t>(v);
    v = t->writeProtect;
    if (!o.Number("--write-protect", 0, 255, &v)) return false;
    t->writeProtect = static_cast<std::uint8_t>(v);
    return true;
}

bool ApplyState(const Options& o, Chip* chip) {
    long long state = -1;
    if (!o.Number("--state", 0, 255, &state)) return false;
    if (state >= 0 && !chip->SetState(static_cast<std::uint8_t>(state)))
        return Fail("--state: not a state of this model (100: 0 1 4; 200: 0 1 2 4 8)"), false;
    return true;
}

// The tool reads and writes sectors as the issuer does, past the sector fault knobs.
class FaultsBypassed {
public:
    explicit FaultsBypassed(Token& token)
        : info_(token.info()), read_(info_.readFailFrom), write_(info_.writeFailFrom) {
        info_.readFailFrom = info_.writeFailFrom = -1;
    }
    ~FaultsBypassed() {
        info_.readFailFrom = read_;
        info_.writeFailFrom = write_;
    }
    FaultsBypassed(const FaultsBypassed&) = delete;
    FaultsBypassed& operator=(const FaultsBypassed&) = delete;

private:
    TokenInfo& info_;
    std::int64_t read_, write_;
};

// The token under the held store, or a message.
std::unique_ptr<Token> OpenToken(const TokenStore& store, const std::string& name) {
    std::unique_ptr<Token> token;
    const StoreStatus s = store.Open(name, &token);
    if (s != StoreStatus::kOk) Fail(name + ": " + StatusText(s));
    return token;
}

int Commit(Token& token) {
    const StoreStatus s = token.Commit();
    return s == StoreStatus::kOk ? 0 : Fail(token.name() + ": " + StatusText(s));
}

int Create(const TokenStore& store, const std::string& name, const Options& o) {
    if (!o.CheckKnown({"--model", "--serial", "--placeholder", "--state", "--hidden-pin",
                       "--hidden-retries", "--device-type", "--path", "--sectors", "--unplugged",
                       "--keys", "--no-transfer-key"}))
        return 1;
    long long model = Chip::kModel100;
    if (!o.Number("--model", 100, 200, &model)) return 1;
    std::uint8_t serial[Chip::kSerialSize];
    SerialFromName(name, serial);
    if (o.Has("--serial")) {
        std::vector<std::uint8_t> bytes;
        if (!ParseHex(o.Text("--serial"), &bytes) || bytes.size() != sizeof serial)
            return Fail("--serial: 16 hexadecimal digits");
        std::copy(bytes.begin(), bytes.end(), serial);
    }
    Chip chip;
    if (!Chip::CreateBlank(static_cast<int>(model), serial, o.Has("--placeholder"), &chip))
        return Fail("--model: 100 or 200");
    if (!ApplyState(o, &chip)) return 1;
    // A model-100 chip leaves the factory with its transfer key, made from the card key material.
    const bool provision =
        o.Has("--keys") || (model == Chip::kModel100 && !o.Has("--no-transfer-key"));
    if (provision) {
        std::string keys = o.Text("--keys");
        if (keys.empty() && !platform::GetEnvironmentText("TOKEN_SETTINGS", &keys))
            return Fail("a model-100 chip needs card key material: --keys FILE or TOKEN_SETTINGS");
        CardKeyMaterial material;
        if (!LoadCardKeyMaterial(keys, &material)) return Fail("no card key material in " + keys);
        if (!chip.ProvisionTransferKey(material)) return Fail("cannot provision the transfer key");
    }
    TokenInfo info;
    if (!ApplyTokenOptions(o, &info)) return 1;
    info.connected = !o.Has("--unplugged");
    const StoreStatus s = store.Create(name, info, chip);
    if (s != StoreStatus::kOk) return Fail(name + ": " + StatusText(s));
    return 0;
}

// Writes a text field of the key information record: at most 14 characters and a NUL.
bool PutDate(const Options& o, const char* option, char field[15]) {
    if (!o.Has(option)) return true;
    const std::string text = o.Text(option);
    if (text.size() > 14) return Fail(std::string(option) + ": at most 14 characters"), false;
    std::memset(field, 0, 15);
    std::memcpy(field, text.data(), text.size());
    return true;
}

int Prepare(Token& token, const Options& o) {
    if (!o.CheckKnown({"--max-inv-count", "--version", "--pubkey-flag", "--inv-count",
                       "--upload-count", "--auth-count", "--cursor", "--last-upload-date",
                       "--first-inv-date", "--last-inv-date"}))
        return 1;
    KeyInfo k{};
    long long v = 1000;
    if (!o.Number("--max-inv-count", 0, kMaxInvCountLimit, &v)) return 1;
    k.maxInvCount = static_cast<std::int32_t>(v);
    v = 1;
    if (!o.Number("--version", 0, 255, &v)) return 1;
    k.version = static_cast<std::uint8_t>(v);
    struct Counter {
        const char* option;
        std::int32_t* field;
    } counters[] = {{"--inv-count", &k.invCount},
                    {"--upload-count", &k.upLoadInvCount},
                    {"--auth-count", &k.authFileCount},
                    {"--cursor", &k.cursor}};
    for (const Counter& c : counters) {
        v = 0;
        if (!o.Number(c.option, 0, 0x7FFFFFFF, &v)) return 1;
        *c.field = static_cast<std::int32_t>(v);
    }
    if (o.Has("--pubkey-flag")) {
        const std::string flag = o.Text("--pubkey-flag");
        if (flag.size() != 1) return Fail("--pubkey-flag: one character");
        k.pubKeyFlag = static_cast<std::uint8_t>(flag[0]);
    }
    if (!PutDate(o, "--last-upload-date", k.lastUpLoadDate) ||
        !PutDate(o, "--first-inv-date", k.firstInvDate) ||
        !PutDate(o, "--last-inv-date", k.lastInvDate))
        return 1;
    std::uint8_t record[sizeof k];
    std::memcpy(record, &k, sizeof k);
    const FaultsBypassed bypass(token);
    const StoreStatus s = WriteHiddenRecord(token, kKeyInfoSector, record, sizeof record);
    if (s != StoreStatus::kOk) return Fail(token.name() + ": " + StatusText(s));
    return 0;
}

int Set(Token& token, const Options& o) {
    if (!o.CheckKnown({"--hidden-pin", "--hidden-retries", "--device-type", "--path", "--sectors",
                       "--write-protect", "--state"}))
        return 1;
    if (!ApplyTokenOptions(o, &token.info())) return 1;
    if (o.Has("--state")) {
        Chip* chip = token.chip();
        if (!chip) return Fail(token.name() + ": chip state cannot be read");
        Chip changed = *chip;
        if (!ApplyState(o, &changed)) return 1;
        token.ReplaceChip(changed);
    }
    return Commit(token);
}

bool KnobNumber(const std::string& value, long long low, long long high, long long* out) {
    char* end = nullptr;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

bool KnobSwitch(const std::string& value, bool* out) {
    if (value != "0" && value != "1") return false;
    *out = value == "1";
    return true;
}

bool KnobSector(const std::string& value, std::int64_t* out) {
    long long v = -1;
    if (value != "off" && !KnobNumber(value, 0, 0xFFFFFFFFll, &v)) return false;
    *out = v;
    return true;
}

// The fail-call knob's modes as the knob and show name them.
const struct {
    const char* name;
    CallFault fault;
} kCallFaults[] = {
    {"refuse", CallFault::kRefuse}, {"lose", CallFault::kLoseAnswer}, {"pull", CallFault::kPull}};

// "N:refuse", "N:lose", "N:pull", "count" or "off"; the count starts again at 0.
bool KnobFailCall(const std::string& value, TokenInfo* t) {
    t->callCount = 0;
    if (value == "off" || value == "count") {
        t->failCall = value == "off" ? -1 : 0;
        return true;
    }
    const std::size_t colon = value.find(':');
    long long n = 0;
    if (colon == std::string::npos || !KnobNumber(value.substr(0, colon), 1, 0xFFFFFFFFll, &n))
        return false;
    for (const auto& f : kCallFaults) {
        if (value.substr(colon + 1) != f.name) continue;
        t->failCall = n;
        t->callFault = f.fault;
        return true;
    }
    return false;
}

// One knob setting "name=value" on the token and its chip.
bool ApplyKnob(const std::string& setting, TokenInfo* t, Chip* chip) {
    const std::size_t eq = setting.find('=');
    const std::string key = setting.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : setting.substr(eq + 1);
    long long v = 0;
    std::vector<std::uint8_t> bytes;
    if (setting == "clear") {
        t->hiddenPinRefused = t->enumFails = false;
        t->splitDepth = 0;
        t->readFailFrom = t->writeFailFrom = t->failCall = -1;
        chip->SetResetFault(0);
        chip->commandFaults().clear();
        chip->SetFixedChallenge({});
        return true;
    }
    if (key == "hidden-pin-refused") return KnobSwitch(value, &t->hiddenPinRefused);
    if (key == "enum-fails") return KnobSwitch(value, &t->enumFails);
    if (key == "split") {
        if (!KnobNumber(value, 0, 255, &v)) return false;
        t->splitDepth = static_cast<std::uint32_t>(v);
        return true;
    }
    if (key == "read-fail-from") return KnobSector(value, &t->readFailFrom);
    if (key == "write-fail-from") return KnobSector(value, &t->writeFailFrom);
    if (key == "fail-call") return KnobFailCall(value, t);
    if (key == "reset-sw") {
        if (value == "off") return chip->SetResetFault(0), true;
        if (!ParseHex(value, &bytes) || bytes.size() != 2) return false;
        chip->SetResetFault(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
        return true;
    }
    if (key == "command-sw") {
        if (value == "off") return chip->commandFaults().clear(), true;
        const std::size_t colon = value.find(':');
        std::vector<std::uint8_t> sw;
        if (colon == std::string::npos || !ParseHex(value.substr(0, colon), &bytes) ||
            bytes.empty() || bytes.size() > 4 || !ParseHex(value.substr(colon + 1), &sw) ||
            sw.size() != 2)
            return false;
        chip->commandFaults().push_back({bytes, static_cast<std::uint16_t>(sw[0] << 8 | sw[1])});
        return true;
    }
    if (key == "fixed-challenge") {
        if (value == "off") return chip->SetFixedChallenge({}), true;
        if (!ParseHex(value, &bytes) || bytes.size() != 8) return false;
        chip->SetFixedChallenge(bytes);
        return true;
    }
    return false;
}

int Knob(Token& token, const std::vector<std::string>& settings) {
    if (settings.empty()) return Fail("knob: give at least one setting");
    Chip* stored = token.chip();
    if (!stored) return Fail(token.name() + ": chip state cannot be read");
    Chip chip = *stored;
    for (const std::string& s : settings)
        if (!ApplyKnob(s, &token.info(), &chip)) return Fail("knob: bad setting " + s);
    token.ReplaceChip(chip);
    return Commit(token);
}

int Plug(Token& token, bool in) {
    TokenInfo& t = token.info();
    if (in && !t.connected) {
        ++t.plugCount;
        // Power comes back: the chip starts from a reset.
        std::vector<std::uint8_t> atr;
        if (token.ResetCard(&atr) != StoreStatus::kOk)
            return Fail(token.name() + ": chip state cannot be read");
    }
    t.connected = in;
    return Commit(token);
}

int ReadCmd(Token& token, const std::vector<std::string>& args) {
    long long first = 0, count = 1;
    if (args.size() < 3 || !KnobNumber(args[2], 0, 0xFFFFFFFFll, &first))
        return Fail("read: NAME FIRST [COUNT] [--file F]");
    std::size_t next = 3;
    if (args.size() > 3 && args[3].compare(0, 2, "--") != 0) {
        if (!KnobNumber(args[3], 1, 65536, &count)) return Fail("read: COUNT from 1 to 65536");
        next = 4;
    }
    Options o;
    if (!o.Parse(args, next, {}) || !o.CheckKnown({"--file"})) return 1;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count) * kSectorSize);
    const FaultsBypassed bypass(token);
    const StoreStatus s = token.ReadSectors(static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(count), data.data());
    if (s != StoreStatus::kOk) return Fail(token.name() + ": " + StatusText(s));
    if (o.Has("--file"))
        return WriteWholeFile(o.Text("--file"), data) ? 0 : Fail("cannot write file");
    for (std::size_t off = 0; off < data.size(); off += 32) {
        const std::size_t sector = static_cast<std::size_t>(first) + off / kSectorSize;
        std::printf("%8u+%03u  %s\n", static_cast<unsigned>(sector),
                    static_cast<unsigned>(off % kSectorSize),
                    HexText(data.data() + off, 32, true).c_str());
    }
    return 0;
}

int WriteCmd(Token& token, const std::vector<std::string>& args, bool record) {
    long long first = 0;
    if (args.size() < 3 || !KnobNumber(args[2], 0, 0xFFFFFFFFll, &first))
        return Fail("write: NAME FIRST (--hex HEX | --file F)");
    Options o;
    std::vector<std::uint8_t> data;
    if (!o.Parse(args, 3, {}) || !o.CheckKnown({"--hex", "--file"}) || !InputBytes(o, &data))
        return 1;
    const FaultsBypassed bypass(token);
    StoreStatus s;
    if (record) {
        s = WriteHiddenRecord(token, static_cast<std::uint32_t>(first), data.data(),
                              static_cast<std::uint32_t>(data.size()));
    } else {
        if (data.empty()) return Fail("write: no data");
        data.resize((data.size() + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
        s = token.WriteSectors(static_cast<std::uint32_t>(first),
                               static_cast<std::uint32_t>(data.size() / kSectorSize), data.data());
    }
    if (s != StoreStatus::kOk) return Fail(token.name() + ": " + StatusText(s));
    return 0;
}

int Talk(Token& token, const std::vector<std::string>& args, bool reset) {
    std::vector<std::uint8_t> apdu, reply;
    if (!reset && (args.size() != 3 || !ParseHex(args[2], &apdu) || apdu.empty()))
        return Fail("apdu: NAME HEX");
    if (!token.info().connected)
        return Fail(token.name() + ": " + StatusText(StoreStatus::kAbsent));
    const StoreStatus s =
        reset ? token.ResetCard(&reply) : token.Exchange(apdu.data(), apdu.size(), &reply);
    if (s != StoreStatus::kOk) return Fail(token.name() + ": " + StatusText(s));
    std::printf("%s\n", HexText(reply, true).c_str());
    return Commit(token);
}

// Written sectors as ranges "a-b", for the summary.
std::string Ranges(const std::vector<std::uint32_t>& sectors, std::uint32_t low,
                   std::uint32_t high) {
    std::string text;
    std::size_t count = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (sectors[i] < low || sectors[i] >= high) continue;
        std::size_t j = i;
        while (j + 1 < sectors.size() && sectors[j + 1] == sectors[j] + 1 && sectors[j + 1] < high)
            ++j;
        if (count++ < 12) {
            text += text.empty() ? "" : " ";
            text += std::to_string(sectors[i]);
            if (j > i) text += "-" + std::to_string(sectors[j]);
        }
        i = j;
    }
    if (count > 12) text += " ... (" + std::to_string(count) + " runs)";
    return text.empty() ? "none" : text;
}

unsigned SlotsUsed(const std::vector<std::uint32_t>& sectors, std::uint32_t first,
                   std::uint32_t slot, std::uint64_t slots) {
    std::vector<std::uint64_t> used;
    for (std::uint32_t s : sectors)
        if (s >= first && (s - first) / slot < slots) used.push_back((s - first) / slot);
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return static_cast<unsigned>(used.size());
}

std::string FieldText(const char* field, std::size_t size) {
    return std::string(field, std::find(field, field + size, '\0'));
}

void ShowHiddenArea(Token& token) {
    const std::vector<std::uint32_t> written = token.WrittenSectors();
    std::vector<std::uint8_t> record;
    std::printf("hidden area: %u sectors of %u bytes; written: %s\n", token.info().sectorCount,
                kSectorSize, Ranges(written, 0, UINT32_MAX).c_str());
    const FaultsBypassed bypass(token);
    if (ReadHiddenRecord(token, kPublicKeySector, &record) == StoreStatus::kOk && !record.empty())
        std::printf("  sector 3 public-key record: %u bytes\n",
                    static_cast<unsigned>(record.size()));
    else
        std::printf("  sector 3 public-key record: none\n");
    if (ReadHiddenRecord(token, kKeyInfoSector, &record) != StoreStatus::kOk || record.empty()) {
        std::printf("  sector 4 key information record: none\n");
    } else if (record.size() != sizeof(KeyInfo)) {
        std::printf("  sector 4 key information record: %u bytes (not 72)\n",
                    static_cast<unsigned>(record.size()));
    } else {
        KeyInfo k;
        std::memcpy(&k, record.data(), sizeof k);
        std::printf(
            "  sector 4 key information record (72 bytes):\n"
            "    version %u, public key %s, auth files %d, invoices %d, uploaded %d,\n"
            "    max invoices %d, cursor %d\n"
            "    last upload '%s', first invoice '%s', last invoice '%s'\n",
            k.version, k.pubKeyFlag == 'Y' ? "stored (Y)" : "none", k.authFileCount, k.invCount,
            k.upLoadInvCount, k.maxInvCount, k.cursor,
            FieldText(k.lastUpLoadDate, sizeof k.lastUpLoadDate).c_str(),
            FieldText(k.firstInvDate, sizeof k.firstInvDate).c_str(),
            FieldText(k.lastInvDate, sizeof k.lastInvDate).c_str());
        std::printf("  invoice slots in use: %u of %d\n",
                    SlotsUsed(written, kInvoiceFirst, kInvoiceSlot,
                              static_cast<std::uint64_t>(std::max(k.maxInvCount, 0))),
                    k.maxInvCount);
    }
    std::printf("  authorisation files: old layout %u, new layout %u\n",
                SlotsUsed(written, kOldAuthFirst, kOldAuthSlot, kOldAuthSlots),
                SlotsUsed(written, kNewAuthFirst, kNewAuthSlot, kNewAuthSlots));
}

std::string OffOr(std::int64_t v) {
    return v < 0 ? "off" : std::to_string(v);
}

std::string FailCallText(const TokenInfo& t) {
    if (t.failCall < 0) return "off";
    const std::string counted = " (" + std::to_string(t.callCount) + " calls counted)";
    if (t.failCall == 0) return "count" + counted;
    std::string text = std::to_string(t.failCall) + ":";
    for (const auto& f : kCallFaults)
        if (f.fault == t.callFault) text += f.name;
    return text + counted;
}

int Show(Token& token) {
    const TokenInfo& t = token.info();
    std::printf("token %s: %s, device type %d (%s), path \"%s\"\n", token.name().c_str(),
                t.connected ? "plugged in" : "unplugged", t.deviceType,
                DeviceTypeName(t.deviceType) ? DeviceTypeName(t.deviceType) : "?",
                token.DevicePath().c_str());
    std::printf("hidden-area PIN: %u characters, %u of %u tries left; write protect %u\n",
                static_cast<unsigned>(t.hiddenPin.size()), t.hiddenRetries, t.hiddenRetryLimit,
                t.writeProtect);
    std::printf(
        "knobs: hidden-pin-refused=%d enum-fails=%d split=%u read-fail-from=%s "
        "write-fail-from=%s fail-call=%s\n",
        t.hiddenPinRefused, t.enumFails, t.splitDepth, OffOr(t.readFailFrom).c_str(),
        OffOr(t.writeFailFrom).c_str(), FailCallText(t).c_str());
    if (!t.pendingReply.empty())
        std::printf("reply held for GET RESPONSE: %u bytes\n",
                    static_cast<unsigned>(t.pendingReply.size() - 2));
    ShowHiddenArea(token);
    const Chip* chip = token.chip();
    if (!chip) return Fail(token.name() + ": chip state cannot be read");
    std::printf("%s", chip->Describe().c_str());
    return 0;
}

int List(const TokenStore& store) {
    for (const std::string& name : store.List()) {
        std::unique_ptr<Token> token;
        if (store.Open(name, &token) != StoreStatus::kOk) {
            std::printf("%-20s (unreadable)\n", name.c_str());
            continue;
        }
        const Chip* chip = token->chip();
        std::printf("%-20s %-10s type %d  path \"%s\"  model %d  serial %s\n", name.c_str(),
                    token->info().connected ? "plugged" : "unplugged", token->info().deviceType,
                    token->DevicePath().c_str(), chip ? chip->model() : 0,
                    chip ? HexText(chip->serial(), Chip::kSerialSize).c_str() : "?");
    }
    return 0;
}

int Run(std::vector<std::string> args) {
    std::string dir;
    if (args.size() >= 2 && args[0] == "--dir") {
        dir = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string command = args[0];
    const TokenStore store(dir.empty() ? StoreDirectory() : dir);
    if (!store.IsHeld()) return Fail("cannot lock the store in " + store.directory());
    if (command == "list") return List(store);
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& name = args[1];
    if (command == "create") {
        Options o;
        if (!o.Parse(args, 2, {"--placeholder", "--unplugged", "--no-transfer-key"})) return 1;
        return Create(store, name, o);
    }
    if (command == "delete") {
        const StoreStatus s = store.Delete(name);
        return s == StoreStatus::kOk ? 0 : Fail(name + ": " + StatusText(s));
    }
    std::unique_ptr<Token> token = OpenToken(store, name);
    if (!token) return 2;
    if (command == "prepare" || command == "set") {
        Options o;
        if (!o.Parse(args, 2, {})) return 1;
        return command == "prepare" ? Prepare(*token, o) : Set(*token, o);
    }
    if (command == "knob")
        return Knob(*token, std::vector<std::string>(args.begin() + 2, args.end()));
    if (command == "plug" || command == "unplug") return Plug(*token, command == "plug");
    if (command == "read") return ReadCmd(*token, args);
    if (command == "write" || command == "write-record")
        return WriteCmd(*token, args, command == "write-record");
    if (command == "apdu" || command == "reset") return Talk(*token, args, command == "reset");
    if (command == "show") return Show(*token);
    std::fputs(kUsage, stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        return Fail("out of memory");
    }
}
