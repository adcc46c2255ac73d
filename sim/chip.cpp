#include "sim/chip.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/random.h"

namespace sim {
namespace {

constexpr uint8_t kPlaceholderSerial[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
constexpr uint8_t kSerialCommand[5] = {0x49, 0xA6, 0x3A, 0xA6, 0x37};

constexpr uint8_t kTypeTransparent = 0x01;
constexpr uint8_t kTypeKeyFile = 0x1D;
constexpr uint8_t kTypeSpecial = 0x13;
constexpr uint8_t kTypePublicKey = 0x25;
constexpr uint8_t kTypePrivateKey = 0x2B;

// The fixed bytes of commands whose meaning is the chip's own: anything else is refused.
constexpr uint8_t kVendor05Data[3] = {0x00, 0xB0, 0x00};
constexpr uint8_t kKeyFileInForce[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // after the file id
constexpr uint8_t kTransferKeyRecord[8] = {0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08};

constexpr uint16_t kMasterFile = 0x3F00;
constexpr uint8_t kMfKeyNumber = 0x08;  // EXTERNAL AUTHENTICATE key 1
constexpr uint8_t kTsKeyNumber = 0x09;  // secure messaging of CHANGE PIN
constexpr uint8_t kUserPin = 0x01;
constexpr uint8_t kTransportKey = 0x02;
constexpr uint8_t kAdminPin = 0x03;

// RSA key files keep their numbers least significant byte first, as the chip takes and gives them.
constexpr size_t kModulusSize = 128;
constexpr size_t kExponentSize = 4;
constexpr size_t kPublicFlags = kModulusSize + kExponentSize;  // bit 0 modulus, bit 1 exponent
constexpr size_t kPublicLayout = kPublicFlags + 1;
constexpr size_t kComponentSize = 64;
constexpr size_t kComponents = 5;  // p, q, d mod (p-1), d mod (q-1), q^-1 mod p
constexpr size_t kPrivateFlags = kComponentSize * kComponents;
constexpr size_t kPrivateLayout = kPrivateFlags + 1;
constexpr uint8_t kComponentTags[kComponents] = {0x10, 0x20, 0x40, 0x80, 0xF0};

// Historical bytes 1 to 8 are the serial (answer-to-reset positions 5 to 12); byte 11 the version.
constexpr size_t kHistoricalCount = 13;
constexpr uint8_t kVersion100 = 0x40;
constexpr uint8_t kVersion200 = 0x90;

// Empties a buffer that held key material, clearing its bytes first.
void Discard(std::vector<uint8_t>* v) {
    if (!v->empty()) Wipe(v->data(), v->size());
    v->clear();
}

bool ChecksumOk(const uint8_t* d, size_t n) {
    uint8_t x = 0xA5;
    for (size_t i = 0; i < n; ++i) x ^= d[i];
    return x == 0;
}

// DES-CBC MAC, zero initial value, padding method 2.
void CbcMac(const uint8_t key[8], const std::vector<uint8_t>& msg, uint8_t mac[8]) {
    std::vector<uint8_t> padded(msg);
    padded.push_back(0x80);
    while (padded.size() % 8) padded.push_back(0);
    uint8_t chain[8] = {};
    for (size_t i = 0; i < padded.size(); i += 8) {
        uint8_t block[8];
        for (size_t j = 0; j < 8; ++j) block[j] = chain[j] ^ padded[i + j];
        DesEncryptBlock(key, block, chain);
    }
    std::memcpy(mac, chain, 8);
}

struct Mpi {
    gcry_mpi_t m = nullptr;
    Mpi() = default;
    explicit Mpi(gcry_mpi_t v) : m(v) {}
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
    ~Mpi() { gcry_mpi_release(m); }
    static Mpi New() { return Mpi(gcry_mpi_new(0)); }
    Mpi(Mpi&& o) noexcept : m(o.m) { o.m = nullptr; }
    Mpi& operator=(Mpi&& o) noexcept {
        std::swap(m, o.m);
        return *this;
    }
};

Mpi FromLe(const uint8_t* p, size_t n) {
    std::vector<uint8_t> be(p, p + n);
    std::reverse(be.begin(), be.end());
    gcry_mpi_t m = nullptr;
    gcry_mpi_scan(&m, GCRYMPI_FMT_USG, be.data(), be.size(), nullptr);
    Discard(&be);
    return Mpi(m);
}

// Bit by bit: libgcrypt's own export goes through a buffer that it frees unwiped when secure
// memory is off, as here, which would leave the private key parts behind in the heap.
bool ToLe(gcry_mpi_t m, uint8_t* out, size_t n) {
    if (gcry_mpi_get_nbits(m) > n * 8) return false;
    std::memset(out, 0, n);
    for (size_t i = 0; i < n * 8; ++i) {
        if (gcry_mpi_test_bit(m, static_cast<unsigned>(i))) out[i / 8] |= 1u << (i % 8);
    }
    return true;
}

// The chip's randomness comes from the system's source, never from libgcrypt's generator: on
// Windows that one runs an entropy gatherer which lists every handle in the system, and under Wine
// 8.0 that query can crash the server while another process starts.
bool RandomBytes(uint8_t* out, size_t n) {
    return platform::SecureRandomBytes(out, n);
}

constexpr unsigned kPrimeBits = kComponentSize * 8;
constexpr unsigned long kPublicExponent = 65537;
constexpr int kPrimeRounds = 64;  // error below 2^-128 for a random candidate

// The product of the odd primes below 2000, for one gcd in place of trial divisions.
Mpi SmallPrimeProduct() {
    Mpi product(gcry_mpi_set_ui(nullptr, 1));
    for (unsigned long c = 3; c < 2000; c += 2) {
        bool prime = true;
        for (unsigned long f = 3; f * f <= c && prime; f += 2) prime = c % f != 0;
        if (prime) gcry_mpi_mul_ui(product.m, product.m, c);
    }
    return product;
}

// Miller-Rabin with bases from the system's source.
bool PassesMillerRabin(gcry_mpi_t n) {
    Mpi nm1 = Mpi::New(), nm3 = Mpi::New(), d = Mpi::New(), a = Mpi::New(), x = Mpi::New();
    gcry_mpi_sub_ui(nm1.m, n, 1);
    gcry_mpi_sub_ui(nm3.m, n, 3);
    gcry_mpi_set(d.m, nm1.m);
    unsigned s = 0;
    while (!gcry_mpi_test_bit(d.m, 0)) {
        gcry_mpi_rshift(d.m, d.m, 1);
        ++s;
    }
    uint8_t bytes[kComponentSize];
    for (int round = 0; round < kPrimeRounds; ++round) {
        if (!RandomBytes(bytes, sizeof bytes)) return false;
        Mpi r = FromLe(bytes, sizeof bytes);
        gcry_mpi_mod(a.m, r.m, nm3.m);
        gcry_mpi_add_ui(a.m, a.m, 2);  // 2 .. n-2
        gcry_mpi_powm(x.m, a.m, d.m, n);
        bool witness = gcry_mpi_cmp_ui(x.m, 1) != 0 && gcry_mpi_cmp(x.m, nm1.m) != 0;
        for (unsigned i = 1; i < s && witness; ++i) {
            gcry_mpi_mulm(x.m, x.m, x.m, n);
            witness = gcry_mpi_cmp(x.m, nm1.m) != 0;
        }
        if (witness) return false;
    }
    return true;
}

// A prime of exactly kPrimeBits bits with its top two bits set, so that two of them make a
// modulus of full length, and with p-1 prime to the public exponent.
bool RandomPrime(gcry_mpi_t smallPrimes, gcry_mpi_t e, Mpi* out) {
    uint8_t bytes[kPrimeBits / 8];
    Mpi g = Mpi::New(), pm1 = Mpi::New();
    bool found = false;
    for (int tries = 0; tries < 100000 && !found; ++tries) {
        if (!RandomBytes(bytes, sizeof bytes)) break;
        bytes[0] |= 0x01;
        bytes[sizeof bytes - 1] |= 0xC0;
        *out = FromLe(bytes, sizeof bytes);
        gcry_mpi_sub_ui(pm1.m, out->m, 1);
        found = gcry_mpi_gcd(g.m, out->m, smallPrimes) && gcry_mpi_gcd(g.m, pm1.m, e) &&
                PassesMillerRabin(out->m);
    }
    Wipe(bytes, sizeof bytes);
    return found;
}

bool GeneratePair(std::vector<uint8_t>* pub, std::vector<uint8_t>* priv) {
    InitCrypto();
    const Mpi smallPrimes = SmallPrimeProduct();
    Mpi e(gcry_mpi_set_ui(nullptr, kPublicExponent)), p, q;
    if (!RandomPrime(smallPrimes.m, e.m, &p)) return false;
    do {
        if (!RandomPrime(smallPrimes.m, e.m, &q)) return false;
    } while (gcry_mpi_cmp(p.m, q.m) == 0);
    Mpi n = Mpi::New(), pm1 = Mpi::New(), qm1 = Mpi::New(), dp = Mpi::New(), dq = Mpi::New(),
        qinv = Mpi::New();
    gcry_mpi_mul(n.m, p.m, q.m);
    gcry_mpi_sub_ui(pm1.m, p.m, 1);
    gcry_mpi_sub_ui(qm1.m, q.m, 1);
    if (!gcry_mpi_invm(dp.m, e.m, pm1.m) || !gcry_mpi_invm(dq.m, e.m, qm1.m) ||
        !gcry_mpi_invm(qinv.m, q.m, p.m)) {
        return false;
    }
    pub->assign(kPublicLayout, 0);
    priv->assign(kPrivateLayout, 0);
    const gcry_mpi_t parts[kComponents] = {p.m, q.m, dp.m, dq.m, qinv.m};
    bool ok = ToLe(n.m, pub->data(), kModulusSize) &&
              ToLe(e.m, pub->data() + kModulusSize, kExponentSize);
    for (size_t i = 0; i < kComponents; ++i) {
        ok = ok && ToLe(parts[i], priv->data() + i * kComponentSize, kComponentSize);
    }
    (*pub)[kPublicFlags] = 0x03;
    (*priv)[kPrivateFlags] = 0x1F;
    return ok;
}

uint16_t Sw(uint16_t base, size_t low) {
    return static_cast<uint16_t>(base | (low & 0xFF));
}

// Binary form: little-endian integers.
constexpr char kMagic[8] = {'S', 'I', 'M', 'C', 'H', 'I', 'P', 0};
constexpr uint16_t kFormatVersion = 1;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
    void U8(uint8_t v) { out_->push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void Bytes(const void* p, size_t n) {
        if (!n) return;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out_->insert(out_->end(), b, b + n);
    }
    void Blob(const std::vector<uint8_t>& v) {
        U16(static_cast<uint16_t>(v.size()));
        Bytes(v.data(), v.size());
    }

private:
    std::vector<uint8_t>* out_;
};

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == n_; }
    uint8_t U8() {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    uint16_t U16() {
        const uint8_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    bool Bool() {
        const uint8_t v = U8();
        if (v > 1) ok_ = false;
        return v == 1;
    }
    void Bytes(void* dst, size_t n) {
        if (!n) return;
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            std::memset(dst, 0, n);
            return;
        }
        std::memcpy(dst, p_ + pos_, n);
        pos_ += n;
    }
    std::vector<uint8_t> Blob() {
        std::vector<uint8_t> v(U16());
        if (ok_ && v.size() > n_ - pos_) ok_ = false;
        if (!ok_) return {};
        Bytes(v.data(), v.size());
        return v;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool StateValid(int model, uint8_t state) {
    if (model == Chip::kModel100) return state == 0 || state == 1 || state == 4;
    return state == 0 || state == 1 || state == 2 || state == 4 || state == 8;
}

std::string Hex(const uint8_t* p, size_t n, const char* sep = "") {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), "%02X", p[i]);
        if (i && *sep) s += sep;
        s += b;
    }
    return s;
}

}  // namespace

struct Chip::Apdu {
    uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0, p3 = 0;
    bool hasP3 = false;
    const uint8_t* data = nullptr;
    size_t dataLen = 0;
    bool challengeFresh = false;  // the previous command was an 8-byte GET CHALLENGE
    bool pairFresh = false;       // the previous command generated a key pair

    // Command data of exactly Lc bytes.
    bool In(size_t lc) const { return hasP3 && p3 == lc && dataLen == lc; }
    // Five bytes, P3 is Le (or 00 for a command without data).
    bool Header() const { return hasP3 && dataLen == 0; }
    uint16_t Offset() const { return static_cast<uint16_t>((p1 << 8) | p2); }
};

bool Chip::CreateBlank(int model, const uint8_t serial[kSerialSize], bool placeholder, Chip* out) {
    if ((model != kModel100 && model != kModel200) || !serial || !out) return false;
    Chip c;
    c.model_ = model;
    std::memcpy(c.serial_, serial, kSerialSize);
    c.placeholder_ = placeholder;
    *out = c;
    return true;
}

void Chip::AtrSerial(uint8_t out[kSerialSize]) const {
    std::memcpy(out, placeholder_ ? kPlaceholderSerial : serial_, kSerialSize);
}

bool Chip::SetState(uint8_t state) {
    if (!StateValid(model_, state)) return false;
    state_ = state;
    return true;
}

void Chip::SetTransferKey(const uint8_t key[8]) {
    std::memcpy(transferKey_, key, 8);
    hasTransferKey_ = true;
}

bool Chip::ProvisionTransferKey(const CardKeyMaterial& material) {
    uint8_t serial[kSerialSize];
    AtrSerial(serial);
    uint8_t key[8];
    DeriveCardKey(material, material.wrappedTransferMaster, serial, key);
    SetTransferKey(key);
    Wipe(key, sizeof(key));
    return true;
}

void Chip::SetFixedChallenge(const std::vector<uint8_t>& eightBytes) {
    fixedChallenge_.clear();
    if (eightBytes.size() == 8) fixedChallenge_ = eightBytes;
}

void Chip::ClearSecurityState() {
    auth_ = Auth::kNone;
    for (auto& k : keys_) k.second.verified = false;
    challengeArmed_ = false;
    Wipe(challenge_, sizeof(challenge_));
    hasCurrentFile_ = false;
    currentFile_ = 0;
    pendingPair_ = false;
    Discard(&pendingPublic_);
    Discard(&pendingPrivate_);
}

std::vector<uint8_t> Chip::Reset() {
    if (resetFault_) {
        return {static_cast<uint8_t>(resetFault_ >> 8), static_cast<uint8_t>(resetFault_)};
    }
    ClearSecurityState();
    std::vector<uint8_t> atr = {0x3B, static_cast<uint8_t>(0x60 | kHistoricalCount), 0x00, 0x00};
    uint8_t hist[kHistoricalCount] = {};
    hist[0] = 0x80;
    AtrSerial(hist + 1);
    hist[9] = model_ == kModel100 ? 0x40 : 0x50;
    hist[11] = model_ == kModel100 ? kVersion100 : kVersion200;
    atr.insert(atr.end(), hist, hist + kHistoricalCount);
    atr.push_back(0x90);
    atr.push_back(0x00);
    return atr;
}

std::vector<uint8_t> Chip::Transmit(const uint8_t* apdu, size_t len) {
    std::vector<uint8_t> reply;
    Apdu a;
    a.challengeFresh = challengeArmed_;
    a.pairFresh = pendingPair_;
    // Whatever comes next, a challenge or a generated pair serves only the command right after it.
    challengeArmed_ = false;
    pendingPair_ = false;
    uint16_t status = sw::kWrongLength;
    if (apdu && len >= 4) {
        a.cla = apdu[0];
        a.ins = apdu[1];
        a.p1 = apdu[2];
        a.p2 = apdu[3];
        a.hasP3 = len >= 5;
        a.p3 = a.hasP3 ? apdu[4] : 0;
        a.data = apdu + std::min<size_t>(len, 5);
        a.dataLen = len > 5 ? len - 5 : 0;
        status = 0;
        for (const CommandFault& f : commandFaults_) {
            if (!f.headerPrefix.empty() && f.headerPrefix.size() <= 4 &&
                std::equal(f.headerPrefix.begin(), f.headerPrefix.end(), apdu)) {
                status = f.statusWord;
                break;
            }
        }
        if (!status) status = Dispatch(a, &reply);
    }
    if (!pendingPair_) {
        Discard(&pendingPublic_);
        Discard(&pendingPrivate_);
    }
    if (status != sw::kOk) reply.clear();
    reply.push_back(static_cast<uint8_t>(status >> 8));
    reply.push_back(static_cast<uint8_t>(status));
    return reply;
}

uint16_t Chip::Dispatch(const Apdu& a, std::vector<uint8_t>* reply) {
    switch (a.cla) {
        case 0x00:
            switch (a.ins) {
                case 0x84:
                    return GetChallenge(a, reply);
                case 0x82:
                    return ExternalAuthenticate(a);
                case 0x20:
                    return Verify(a);
                case 0xA4:
                    return Select(a);
                case 0xB0:
                    return ReadBinary(a, reply);
                case 0xD6:
                    return UpdateBinary(a);
                case 0x05:
                    // Accepted and without effect: nothing of the token depends on it.
                    if (!a.In(3)) return sw::kWrongLength;
                    if (a.p1 != 0x80 || a.p2 != 0x50) return sw::kBadP1P2;
                    return std::memcmp(a.data, kVendor05Data, 3) == 0 ? sw::kOk : sw::kBadData;
                default:
                    return sw::kInsNotSupported;
            }
        case 0x80:
            switch (a.ins) {
                case 0x32:
                    return Erase(a);
                case 0xE0:
                    return CreateFile(a);
                case 0x30:
                    return Personalisation(a);
                case 0xB6:
                    return LoadTransferKey(a);
                case 0x2C:
                    return Unblock(a);
                case 0xD0:
                    return GenerateKeyPair(a);
                case 0x02:
                    return StorePendingPair(a);
                case 0xD8:
                    return ExportPublic(a, reply);
                case 0xD2:
                    return ImportKey(a);
                case 0xF6:
                    return RsaOperation(a, false, reply);
                case 0xF8:
                    return RsaOperation(a, true, reply);
                default:
                    return sw::kInsNotSupported;
            }
        case 0x84:
            return Secure(a);
        case 0xBF:
            return a.ins == 0xC8 ? Probe(a, reply) : sw::kInsNotSupported;
        case 0x49: {
            const uint8_t cmd[5] = {a.cla, a.ins, a.p1, a.p2, a.p3};
            if (!a.Header() || std::memcmp(cmd, kSerialCommand, 5) != 0) {
                return sw::kInsNotSupported;
            }
            reply->assign(serial_, serial_ + kSerialSize);
            return sw::kOk;
        }
        default:
            return sw::kClaNotSupported;
    }
}

uint16_t Chip::GetChallenge(const Apdu& a, std::vector<uint8_t>* reply) {
    if (a.p1 || a.p2) return sw::kBadP1P2;
    if (!a.Header() || a.p3 == 0 || a.p3 > 16) return sw::kWrongLength;
    reply->resize(a.p3);
    if (fixedChallenge_.size() == 8) {
        for (size_t i = 0; i < reply->size(); ++i) (*reply)[i] = fixedChallenge_[i % 8];
    } else if (!RandomBytes(reply->data(), reply->size())) {
        return sw::kNoDiagnosis;
    }
    // Only an 8-byte challenge serves EXTERNAL AUTHENTICATE and secure messaging.
    if (a.p3 == 8) {
        std::memcpy(challenge_, reply->data(), 8);
        challengeArmed_ = true;
    }
    return sw::kOk;
}

uint16_t Chip::ExternalAuthenticate(const Apdu& a) {
    if (a.p2) return sw::kBadP1P2;
    if (!a.In(8)) return sw::kWrongLength;
    if (!a.challengeFresh) return sw::kConditionsNotSatisfied;
    const uint8_t* key = nullptr;
    Auth granted = Auth::kNone;
    if (a.p1 == 0 && hasTransferKey_) {
        key = transferKey_;
        granted = Auth::kTransferKey;
    } else if (a.p1 == 1) {
        auto it = keys_.find(kMfKeyNumber);
        if (it != keys_.end() && !it->second.pinClass) key = it->second.value;
        granted = Auth::kMfKey;
    }
    if (!key) return sw::kKeyNotFound;
    uint8_t expected[8];
    DesEncryptBlock(key, challenge_, expected);
    const bool match = std::memcmp(expected, a.data, 8) == 0;
    Wipe(expected, sizeof(expected));
    auth_ = match ? granted : Auth::kNone;
    return match ? sw::kOk : sw::kVerifyFailed;
}

uint16_t Chip::CheckPin(ChipKey* key, const uint8_t* candidate, size_t len) {
    const uint8_t limit = key->RetryLimit();
    if (limit && key->triesLeft == 0) return sw::kBlocked;
    if (len == 8 && std::memcmp(key->value, candidate, 8) == 0) {
        key->triesLeft = limit;
        key->verified = true;
        return sw::kOk;
    }
    key->verified = false;
    if (!limit) return sw::kVerifyFailed;
    --key->triesLeft;
    return Sw(sw::kTriesLeftBase, key->triesLeft);
}

uint16_t Chip::Verify(const Apdu& a) {
    if (a.p1) return sw::kBadP1P2;
    if (!a.In(8)) return sw::kWrongLength;
    auto it = keys_.find(a.p2);
    if (it == keys_.end() || !it->second.pinClass) return sw::kKeyNotFound;
    return CheckPin(&it->second, a.data, a.dataLen);
}

uint16_t Chip::Select(const Apdu& a) {
    if (a.p1 || a.p2) return sw::kBadP1P2;
    if (!a.hasP3 || (a.p3 == 0 && a.dataLen == 0)) {
        hasCurrentFile_ = false;
        return sw::kOk;
    }
    if (!a.In(2)) return sw::kWrongLength;
    const uint16_t fid = static_cast<uint16_t>((a.data[0] << 8) | a.data[1]);
    if (fid == kMasterFile) {
        hasCurrentFile_ = false;
        return sw::kOk;
    }
    if (!files_.count(fid)) return sw::kFileNotFound;
    hasCurrentFile_ = true;
    currentFile_ = fid;
    return sw::kOk;
}

uint16_t Chip::ReadBinary(const Apdu& a, std::vector<uint8_t>* reply) {
    if (!a.Header()) return sw::kWrongLength;
    if (!hasCurrentFile_) return sw::kNoCurrentFile;
    const ChipFile& f = files_.at(currentFile_);
    if (f.type != kTypeTransparent) return sw::kIncompatibleFile;
    if (a.p1 & 0x80) return sw::kBadP1P2;
    const size_t offset = a.Offset();
    const size_t le = a.p3 ? a.p3 : 256;
    if (offset >= f.data.size()) return sw::kOutOfFile;
    const size_t avail = f.data.size() - offset;
    if (le > avail) return Sw(sw::kWrongLeBase, avail);
    reply->assign(f.data.begin() + static_cast<std::ptrdiff_t>(offset),
                  f.data.begin() + static_cast<std::ptrdiff_t>(offset + le));
    return sw::kOk;
}

uint16_t Chip::UpdateBinary(const Apdu& a) {
    if (!a.hasP3 || a.p3 == 0 || !a.In(a.p3)) return sw::kWrongLength;
    if (!hasCurrentFile_) return sw::kNoCurrentFile;
    ChipFile& f = files_.at(currentFile_);
    if (f.type != kTypeTransparent) return sw::kIncompatibleFile;
    if (a.p1 & 0x80) return sw::kBadP1P2;
    const size_t offset = a.Offset();
    // All or nothing: a range that does not lie inside the file writes no byte.
    if (offset > f.data.size() || a.dataLen > f.data.size() - offset) return sw::kOutOfFile;
    std::copy(a.data, a.data + a.dataLen, f.data.begin() + static_cast<std::ptrdiff_t>(offset));
    return sw::kOk;
}

uint16_t Chip::Probe(const Apdu& a, std::vector<uint8_t>* reply) {
    if (a.p1 || a.p2) return sw::kBadP1P2;
    if (!a.Header()) return sw::kWrongLength;
    if (a.p3 != 9) return Sw(sw::kWrongLeBase, 9);
    reply->assign(9, 0);
    uint8_t code = state_;
    if (model_ == kModel100) {
        code = state_ == 0 ? 0xFD : (state_ == 4 || HasKeyFile()) ? 0xF1 : 0xF9;
        (*reply)[7] = state_ == 4 ? 0xFF : 0x00;
    }
    (*reply)[0] = code;
    (*reply)[1] = model_ == kModel100 ? 0x40 : 0x50;
    (*reply)[2] = model_ == kModel100 ? kVersion100 : kVersion200;
    return sw::kOk;
}

uint16_t Chip::Erase(const Apdu& a) {
    if (a.p1 || a.p2) return sw::kBadP1P2;
    if (!a.Header() || a.p3) return sw::kWrongLength;
    if (state_ != 1 && state_ != 4) return sw::kConditionsNotSatisfied;
    if (model_ == kModel200 && auth_ == Auth::kNone) return sw::kSecurityNotSatisfied;
    files_.clear();
    keys_.clear();
    state_ = 1;
    ClearSecurityState();
    return sw::kOk;
}

uint16_t Chip::CreateFile(const Apdu& a) {
    if (a.p1 != 0x02 || a.p2) return sw::kBadP1P2;
    if (!a.In(21)) return sw::kWrongLength;
    if (state_ != 1) return sw::kConditionsNotSatisfied;
    if (auth_ == Auth::kNone) return sw::kSecurityNotSatisfied;
    const uint8_t* d = a.data;
    const uint8_t type = d[0];
    const uint16_t fid = static_cast<uint16_t>((d[1] << 8) | d[2]);
    const size_t size = static_cast<size_t>((d[3] << 8) | d[4]);
    if (type != kTypeTransparent && type != kTypeKeyFile && type != kTypeSpecial &&
        type != kTypePublicKey && type != kTypePrivateKey) {
        return sw::kBadData;
    }
    if (fid == kMasterFile || fid == 0x0000 || fid == 0xFFFF || size == 0) return sw::kBadData;
    if (files_.count(fid)) return sw::kFileExists;
    if (MemoryUsed() + size > kMemorySize) return sw::kNoMemory;
    ChipFile f;
    f.type = type;
    f.attribute = d[5];
    std::memcpy(f.access, d + 6, 3);
    std::memcpy(f.extra, d + 9, 12);
    f.data.assign(size, 0);
    files_[fid] = std::move(f);
    hasCurrentFile_ = true;
    currentFile_ = fid;
    return sw::kOk;
}

uint16_t Chip::Personalisation(const Apdu& a) {
    if (a.p1 == 0 && a.p2 == 0) {
        // End of personalisation.
        if (!a.Header() || a.p3) return sw::kWrongLength;
        if (state_ != 1 && state_ != 4) return sw::kConditionsNotSatisfied;
        if (auth_ != Auth::kMfKey) return sw::kSecurityNotSatisfied;
        state_ = 4;
        return sw::kOk;
    }
    if (a.p1 == 1 && a.p2 == 1) {
        // Puts the key file with its MF key in force; checked, nothing else to do.
        if (!a.In(8)) return sw::kWrongLength;
        if (state_ != 1) return sw::kConditionsNotSatisfied;
        if (auth_ != Auth::kTransferKey) return sw::kSecurityNotSatisfied;
        if (std::memcmp(a.data + 2, kKeyFileInForce, sizeof(kKeyFileInForce)) != 0) {
            return sw::kBadData;
        }
        auto it = files_.find(static_cast<uint16_t>((a.data[0] << 8) | a.data[1]));
        if (it == files_.end() || it->second.type != kTypeKeyFile) return sw::kFileNotFound;
        return keys_.count(kMfKeyNumber) ? sw::kOk : sw::kKeyNotFound;
    }
    return sw::kBadP1P2;
}

uint16_t Chip::LoadTransferKey(const Apdu& a) {
    if (model_ != kModel200) return sw::kInsNotSupported;
    if (a.p1 != 0x80 || a.p2) return sw::kBadP1P2;
    if (!a.In(16)) return sw::kWrongLength;
    if (state_ != 1) return sw::kConditionsNotSatisfied;
    // The record is fixed but for its checksum byte 6.
    if (!ChecksumOk(a.data, 16) || std::memcmp(a.data, kTransferKeyRecord, 6) != 0 ||
        a.data[7] != kTransferKeyRecord[7]) {
        return sw::kBadData;
    }
    SetTransferKey(a.data + 8);
    return sw::kOk;
}

uint16_t Chip::Secure(const Apdu& a) {
    const uint8_t* smKey = nullptr;
    if (a.ins == 0xD4) {
        auto mf = keys_.find(kMfKeyNumber);
        if (auth_ == Auth::kTransferKey) {
            smKey = transferKey_;
        } else if (auth_ == Auth::kMfKey && mf != keys_.end()) {
            smKey = mf->second.value;
        } else {
            return sw::kSecurityNotSatisfied;
        }
    } else if (a.ins == 0x5E) {
        auto it = keys_.find(kTsKeyNumber);
        if (it == keys_.end() || it->second.pinClass) return sw::kKeyNotFound;
        smKey = it->second.value;
    } else {
        return sw::kInsNotSupported;
    }
    if (!a.challengeFresh) return sw::kConditionsNotSatisfied;
    if (!a.hasP3 || a.p3 < 4 || !a.In(a.p3)) return sw::kWrongLength;
    const size_t cipherLen = a.p3 - 4u;
    if (cipherLen % 8) return sw::kBadSecureMessaging;

    uint8_t session[8];
    DesEncryptBlock(smKey, challenge_, session);
    std::vector<uint8_t> macInput = {a.cla, a.ins, a.p1, a.p2, a.p3};
    macInput.insert(macInput.end(), a.data, a.data + cipherLen);
    uint8_t mac[8];
    CbcMac(session, macInput, mac);
    if (std::memcmp(mac, a.data + cipherLen, 4) != 0) {
        Wipe(session, sizeof(session));
        return sw::kBadSecureMessaging;
    }
    std::vector<uint8_t> plain(cipherLen);
    for (size_t i = 0; i < cipherLen; i += 8) DesDecryptBlock(session, a.data + i, &plain[i]);
    Wipe(session, sizeof(session));

    // Padding method 2 around (n, n data bytes).
    std::vector<uint8_t> data;
    if (cipherLen) {
        size_t end = plain.size();
        while (end && plain[end - 1] == 0) --end;
        const bool padded = end && plain[end - 1] == 0x80 && plain.size() - end < 8;
        if (!padded || end < 2 || plain[0] != end - 2) {
            Wipe(plain.data(), plain.size());
            return sw::kBadSecureMessaging;
        }
        data.assign(plain.begin() + 1, plain.begin() + static_cast<std::ptrdiff_t>(end - 1));
        Wipe(plain.data(), plain.size());
    }
    const uint16_t status = a.ins == 0xD4 ? WriteKey(a, data) : ChangePin(a, data);
    Wipe(data.data(), data.size());
    return status;
}

uint16_t Chip::WriteKey(const Apdu& a, const std::vector<uint8_t>& plain) {
    if ((a.p1 != 0x80 && a.p1 != 0x85) || a.p2) return sw::kBadP1P2;
    if (plain.size() != 16) return sw::kWrongLength;
    if (state_ != 1 && state_ != 4) return sw::kConditionsNotSatisfied;
    if (!HasKeyFile()) return sw::kFileNotFound;
    if (!ChecksumOk(plain.data(), 16) || plain[0] == 0 || plain[7] != 0x08) return sw::kBadData;
    // Before the MF key is in force the transfer key may write only the MF key itself.
    if (auth_ == Auth::kTransferKey && (plain[0] != kMfKeyNumber || a.p1 != 0x80)) {
        return sw::kSecurityNotSatisfied;
    }
    ChipKey k;
    std::memcpy(k.record, plain.data(), 8);
    std::memcpy(k.value, plain.data() + 8, 8);
    k.pinClass = a.p1 == 0x85;
    k.triesLeft = k.RetryLimit();
    keys_[plain[0]] = k;
    Wipe(k.value, sizeof(k.value));
    return sw::kOk;
}

uint16_t Chip::ChangePin(const Apdu& a, const std::vector<uint8_t>& plain) {
    if (a.p1 != 0x02) return sw::kBadP1P2;
    if (plain.size() != 16) return sw::kWrongLength;
    auto it = keys_.find(a.p2);
    if (it == keys_.end() || !it->second.pinClass) return sw::kKeyNotFound;
    const uint16_t status = CheckPin(&it->second, plain.data(), 8);
    if (status != sw::kOk) return status;
    std::memcpy(it->second.value, plain.data() + 8, 8);
    return sw::kOk;
}

uint16_t Chip::Unblock(const Apdu& a) {
    if (a.p1) return sw::kBadP1P2;
    if (!a.In(16)) return sw::kWrongLength;
    auto target = keys_.find(a.p2);
    if (target == keys_.end() || !target->second.pinClass) return sw::kKeyNotFound;
    // The administrator PIN and the transport key are not unblocked this way.
    if (a.p2 == kAdminPin || a.p2 == kTransportKey) return sw::kConditionsNotSatisfied;
    auto admin = keys_.find(kAdminPin);
    if (admin == keys_.end() || !admin->second.verified) return sw::kSecurityNotSatisfied;
    auto transport = keys_.find(kTransportKey);
    if (transport == keys_.end() || !transport->second.pinClass) return sw::kKeyNotFound;
    const uint16_t status = CheckPin(&transport->second, a.data, 8);
    if (status != sw::kOk) return status;
    std::memcpy(target->second.value, a.data + 8, 8);
    target->second.triesLeft = target->second.RetryLimit();
    target->second.verified = false;
    return sw::kOk;
}

ChipFile* Chip::FindKeyFile(uint8_t reference, uint8_t type) {
    if (!reference) return nullptr;
    for (auto& f : files_) {
        if (f.second.type == type && (f.first & 0x1F) == reference) return &f.second;
    }
    return nullptr;
}

uint16_t Chip::GenerateKeyPair(const Apdu& a) {
    if (!a.Header() || a.p3) return sw::kWrongLength;
    if (!UserPinVerified()) return sw::kSecurityNotSatisfied;
    ChipFile* pub = FindKeyFile(a.p1, kTypePublicKey);
    ChipFile* priv = FindKeyFile(a.p2, kTypePrivateKey);
    if (!pub || !priv) return sw::kFileNotFound;
    if (pub->data.size() < kPublicLayout || priv->data.size() < kPrivateLayout) {
        return sw::kIncompatibleFile;
    }
    if (!GeneratePair(&pendingPublic_, &pendingPrivate_)) return sw::kNoDiagnosis;
    pendingPublicRef_ = a.p1;
    pendingPrivateRef_ = a.p2;
    pendingPair_ = true;
    return sw::kOk;
}

uint16_t Chip::StorePendingPair(const Apdu& a) {
    if (a.p1 || a.p2) return sw::kBadP1P2;
    if (!a.Header() || a.p3) return sw::kWrongLength;
    if (!a.pairFresh || pendingPublic_.size() != kPublicLayout ||
        pendingPrivate_.size() != kPrivateLayout) {
        return sw::kConditionsNotSatisfied;
    }
    ChipFile* pub = FindKeyFile(pendingPublicRef_, kTypePublicKey);
    ChipFile* priv = FindKeyFile(pendingPrivateRef_, kTypePrivateKey);
    if (!pub || !priv) return sw::kFileNotFound;
    // A stored image names the files again; they must still hold the layouts.
    if (pub->data.size() < kPublicLayout || priv->data.size() < kPrivateLayout) {
        return sw::kIncompatibleFile;
    }
    std::copy(pendingPublic_.begin(), pendingPublic_.end(), pub->data.begin());
    std::copy(pendingPrivate_.begin(), pendingPrivate_.end(), priv->data.begin());
    return sw::kOk;
}

uint16_t Chip::ExportPublic(const Apdu& a, std::vector<uint8_t>* reply) {
    if ((a.p1 & 0xE0) != 0x60 || a.p2) return sw::kBadP1P2;
    if (!a.Header()) return sw::kWrongLength;
    if (a.p3 != kPublicFlags) return Sw(sw::kWrongLeBase, kPublicFlags);
    const ChipFile* f = FindKeyFile(a.p1 & 0x1F, kTypePublicKey);
    if (!f) return sw::kFileNotFound;
    if (f->data.size() < kPublicLayout) return sw::kIncompatibleFile;
    if (f->data[kPublicFlags] != 0x03) return sw::kKeyNotFound;
    reply->assign(f->data.begin(), f->data.begin() + kPublicFlags);
    return sw::kOk;
}

uint16_t Chip::ImportKey(const Apdu& a) {
    const bool isPrivate = (a.p1 & 0xC0) == 0xC0;
    if ((a.p1 & 0xC0) != 0x40 && !isPrivate) return sw::kBadP1P2;
    size_t offset = 0, size = 0;
    uint8_t flag = 0;
    if (isPrivate) {
        const uint8_t* tag = std::find(kComponentTags, kComponentTags + kComponents, a.p2);
        if (tag == kComponentTags + kComponents) return sw::kBadP1P2;
        const size_t index = static_cast<size_t>(tag - kComponentTags);
        offset = index * kComponentSize;
        size = kComponentSize;
        flag = static_cast<uint8_t>(1u << index);
    } else if (a.p2 == 0x02) {
        size = kModulusSize;
        flag = 0x01;
    } else if (a.p2 == 0x01) {
        offset = kModulusSize;
        size = kExponentSize;
        flag = 0x02;
    } else {
        return sw::kBadP1P2;
    }
    if (!a.In(size)) return sw::kWrongLength;
    if (!UserPinVerified()) return sw::kSecurityNotSatisfied;
    ChipFile* f = FindKeyFile(a.p1 & 0x1F, isPrivate ? kTypePrivateKey : kTypePublicKey);
    if (!f) return sw::kFileNotFound;
    const size_t layout = isPrivate ? kPrivateLayout : kPublicLayout;
    if (f->data.size() < layout) return sw::kIncompatibleFile;
    std::copy(a.data, a.data + size, f->data.begin() + static_cast<std::ptrdiff_t>(offset));
    f->data[layout - 1] |= flag;
    return sw::kOk;
}

uint16_t Chip::RsaOperation(const Apdu& a, bool privateKey, std::vector<uint8_t>* reply) {
    if ((a.p1 & 0xE0) != 0x80 || a.p2) return sw::kBadP1P2;
    if (!a.In(kModulusSize)) return sw::kWrongLength;
    if (privateKey) {
        if (!UserPinVerified()) return sw::kSecurityNotSatisfied;
    }
    const ChipFile* f = FindKeyFile(a.p1 & 0x1F, privateKey ? kTypePrivateKey : kTypePublicKey);
    if (!f) return sw::kFileNotFound;
    const size_t layout = privateKey ? kPrivateLayout : kPublicLayout;
    if (f->data.size() < layout) return sw::kIncompatibleFile;
    if (f->data[layout - 1] != (privateKey ? 0x1F : 0x03)) return sw::kKeyNotFound;
    InitCrypto();
    Mpi x = FromLe(a.data, kModulusSize);
    Mpi y = Mpi::New();
    if (!privateKey) {
        Mpi n = FromLe(f->data.data(), kModulusSize);
        Mpi e = FromLe(f->data.data() + kModulusSize, kExponentSize);
        if (gcry_mpi_cmp_ui(n.m, 1) <= 0) return sw::kKeyNotFound;
        if (gcry_mpi_cmp(x.m, n.m) >= 0) return sw::kBadData;
        gcry_mpi_powm(y.m, x.m, e.m, n.m);
    } else {
        const uint8_t* d = f->data.data();
        Mpi p = FromLe(d, kComponentSize), q = FromLe(d + kComponentSize, kComponentSize);
        Mpi dp = FromLe(d + 2 * kComponentSize, kComponentSize);
        Mpi dq = FromLe(d + 3 * kComponentSize, kComponentSize);
        Mpi qinv = FromLe(d + 4 * kComponentSize, kComponentSize);
        if (gcry_mpi_cmp_ui(p.m, 1) <= 0 || gcry_mpi_cmp_ui(q.m, 1) <= 0) {
            return sw::kKeyNotFound;
        }
        Mpi n = Mpi::New();
        gcry_mpi_mul(n.m, p.m, q.m);
        if (gcry_mpi_cmp(x.m, n.m) >= 0) return sw::kBadData;
        // Chinese remaindering: y = m2 + q * (qinv * (m1 - m2) mod p).
        Mpi m1 = Mpi::New(), m2 = Mpi::New(), h = Mpi::New(), t = Mpi::New();
        gcry_mpi_powm(m1.m, x.m, dp.m, p.m);
        gcry_mpi_powm(m2.m, x.m, dq.m, q.m);
        gcry_mpi_mod(t.m, m2.m, p.m);
        gcry_mpi_sub(h.m, m1.m, t.m);
        if (gcry_mpi_is_neg(h.m)) gcry_mpi_add(h.m, h.m, p.m);
        gcry_mpi_mulm(h.m, h.m, qinv.m, p.m);
        gcry_mpi_mul(t.m, h.m, q.m);
        gcry_mpi_add(y.m, m2.m, t.m);
    }
    reply->resize(kModulusSize);
    return ToLe(y.m, reply->data(), kModulusSize) ? sw::kOk : sw::kBadData;
}

bool Chip::UserPinVerified() const {
    auto it = keys_.find(kUserPin);
    return it != keys_.end() && it->second.pinClass && it->second.verified;
}

bool Chip::HasKeyFile() const {
    for (const auto& f : files_) {
        if (f.second.type == kTypeKeyFile) return true;
    }
    return false;
}

size_t Chip::MemoryUsed() const {
    size_t used = 0;
    for (const auto& f : files_) used += f.second.data.size();
    return used;
}

void Chip::Serialize(std::vector<uint8_t>* out) const {
    out->clear();
    Writer w(out);
    w.Bytes(kMagic, sizeof(kMagic));
    w.U16(kFormatVersion);
    w.U16(static_cast<uint16_t>(model_));
    w.Bytes(serial_, kSerialSize);
    w.U8(placeholder_);
    w.U8(state_);
    w.U8(hasTransferKey_);
    w.Bytes(transferKey_, 8);
    w.U16(static_cast<uint16_t>(files_.size()));
    for (const auto& f : files_) {
        w.U16(f.first);
        w.U8(f.second.type);
        w.U8(f.second.attribute);
        w.Bytes(f.second.access, 3);
        w.Bytes(f.second.extra, 12);
        w.Blob(f.second.data);
    }
    w.U16(static_cast<uint16_t>(keys_.size()));
    for (const auto& k : keys_) {
        w.U8(k.first);
        w.Bytes(k.second.record, 8);
        w.Bytes(k.second.value, 8);
        w.U8(k.second.pinClass);
        w.U8(k.second.triesLeft);
        w.U8(k.second.verified);
    }
    w.U8(static_cast<uint8_t>(auth_));
    w.U8(challengeArmed_);
    w.Bytes(challenge_, 8);
    w.U8(hasCurrentFile_);
    w.U16(currentFile_);
    w.U8(pendingPair_);
    w.U8(pendingPublicRef_);
    w.U8(pendingPrivateRef_);
    w.Blob(pendingPublic_);
    w.Blob(pendingPrivate_);
    w.U16(resetFault_);
    w.U16(static_cast<uint16_t>(commandFaults_.size()));
    for (const CommandFault& f : commandFaults_) {
        w.Blob(f.headerPrefix);
        w.U16(f.statusWord);
    }
    w.Blob(fixedChallenge_);
}

bool Chip::Deserialize(const uint8_t* data, size_t len, Chip* out) {
    if (!data || !out) return false;
    Reader r(data, len);
    char magic[sizeof(kMagic)];
    r.Bytes(magic, sizeof(magic));
    if (!r.ok() || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) return false;
    if (r.U16() != kFormatVersion) return false;
    Chip c;
    c.model_ = r.U16();
    r.Bytes(c.serial_, kSerialSize);
    c.placeholder_ = r.Bool();
    c.state_ = r.U8();
    c.hasTransferKey_ = r.Bool();
    r.Bytes(c.transferKey_, 8);
    if (!r.ok() || (c.model_ != kModel100 && c.model_ != kModel200) ||
        !StateValid(c.model_, c.state_)) {
        return false;
    }
    for (uint16_t n = r.U16(); r.ok() && n; --n) {
        const uint16_t fid = r.U16();
        ChipFile f;
        f.type = r.U8();
        f.attribute = r.U8();
        r.Bytes(f.access, 3);
        r.Bytes(f.extra, 12);
        f.data = r.Blob();
        if (!r.ok() || f.data.empty() || c.files_.count(fid)) return false;
        c.files_[fid] = std::move(f);
    }
    if (c.MemoryUsed() > kMemorySize) return false;
    for (uint16_t n = r.U16(); r.ok() && n; --n) {
        const uint8_t number = r.U8();
        ChipKey k;
        r.Bytes(k.record, 8);
        r.Bytes(k.value, 8);
        k.pinClass = r.Bool();
        k.triesLeft = r.U8();
        k.verified = r.Bool();
        if (!r.ok() || k.record[0] != number || k.triesLeft > k.RetryLimit()) return false;
        c.keys_[number] = k;
    }
    const uint8_t auth = r.U8();
    if (auth > static_cast<uint8_t>(Auth::kMfKey)) return false;
    c.auth_ = static_cast<Auth>(auth);
    c.challengeArmed_ = r.Bool();
    r.Bytes(c.challenge_, 8);
    c.hasCurrentFile_ = r.Bool();
    c.currentFile_ = r.U16();
    c.pendingPair_ = r.Bool();
    c.pendingPublicRef_ = r.U8();
    c.pendingPrivateRef_ = r.U8();
    c.pendingPublic_ = r.Blob();
    c.pendingPrivate_ = r.Blob();
    c.resetFault_ = r.U16();
    for (uint16_t n = r.U16(); r.ok() && n; --n) {
        CommandFault f;
        f.headerPrefix = r.Blob();
        f.statusWord = r.U16();
        if (f.headerPrefix.empty() || f.headerPrefix.size() > 4) return false;
        c.commandFaults_.push_back(f);
    }
    c.fixedChallenge_ = r.Blob();
    if (!r.AtEnd()) return false;
    if (c.hasCurrentFile_ && !c.files_.count(c.currentFile_)) return false;
    if (c.auth_ == Auth::kTransferKey && !c.hasTransferKey_) return false;
    if (c.auth_ == Auth::kMfKey && !c.keys_.count(kMfKeyNumber)) return false;
    if (c.pendingPair_ &&
        (c.pendingPublic_.size() != kPublicLayout || c.pendingPrivate_.size() != kPrivateLayout)) {
        return false;
    }
    if (!c.fixedChallenge_.empty() && c.fixedChallenge_.size() != 8) return false;
    *out = std::move(c);
    return true;
}

std::string Chip::Describe() const {
    static const char* const kAuthNames[] = {"none", "transfer key (0)", "MF key (1)"};
    std::string s;
    char line[160];
    uint8_t atrSerial[kSerialSize];
    AtrSerial(atrSerial);
    std::snprintf(line, sizeof(line), "chip model %d, serial %s%s, state %u\n", model_,
                  Hex(serial_, kSerialSize).c_str(),
                  placeholder_ ? " (answer to reset shows 0001020304050607)" : "",
                  static_cast<unsigned>(state_));
    s += line;
    s += std::string("transfer key: ") + (hasTransferKey_ ? "present" : "absent") + "\n";
    std::snprintf(line, sizeof(line), "files: %u, %u of %u bytes\n",
                  static_cast<unsigned>(files_.size()), static_cast<unsigned>(MemoryUsed()),
                  static_cast<unsigned>(kMemorySize));
    s += line;
    for (const auto& f : files_) {
        std::snprintf(line, sizeof(line), "  %04X type %02X size %5u attr %02X access %s\n",
                      f.first, f.second.type, static_cast<unsigned>(f.second.data.size()),
                      f.second.attribute, Hex(f.second.access, 3).c_str());
        s += line;
    }
    s += "keys: " + std::to_string(keys_.size()) + "\n";
    for (const auto& k : keys_) {
        const ChipKey& key = k.second;
        std::snprintf(line, sizeof(line), "  %02X %-4s record %s", k.first,
                      key.pinClass ? "PIN" : "auth", Hex(key.record, 8, " ").c_str());
        s += line;
        if (key.RetryLimit()) {
            std::snprintf(line, sizeof(line), " tries %u/%u%s", key.triesLeft, key.RetryLimit(),
                          key.triesLeft ? "" : " BLOCKED");
            s += line;
        } else {
            s += " no counter";
        }
        s += key.verified ? " verified\n" : "\n";
    }
    s += std::string("authenticated: ") + kAuthNames[static_cast<int>(auth_)];
    if (hasCurrentFile_) {
        std::snprintf(line, sizeof(line), ", current file %04X", currentFile_);
        s += line;
    }
    s += challengeArmed_ ? ", challenge pending\n" : "\n";
    if (resetFault_) {
        std::snprintf(line, sizeof(line), "fault: reset answered %04X\n", resetFault_);
        s += line;
    }
    for (const CommandFault& f : commandFaults_) {
        s += "fault: commands " + Hex(f.headerPrefix.data(), f.headerPrefix.size(), " ");
        std::snprintf(line, sizeof(line), " answered %04X\n", f.statusWord);
        s += line;
    }
    if (!fixedChallenge_.empty()) s += "fixed challenge " + Hex(fixedChallenge_.data(), 8) + "\n";
    return s;
}

}  // namespace sim
