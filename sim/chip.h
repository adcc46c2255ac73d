// The simulated token's chip: its whole state (files, keys and counters, RSA keys, security state,
// last challenge) and the commands it answers. A token image stores it through Serialize after
// every exchange, so nothing of the chip lives only in a loaded library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/chip_keys.h"

namespace sim {

// Status words the chip answers with.
namespace sw {
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kVerifyFailed = 0x6300;   // wrong cryptogram, or a wrong key without a counter
constexpr uint16_t kTriesLeftBase = 0x63C0;  // 63Cx: wrong key, x tries left
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kIncompatibleFile = 0x6981;
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kBlocked = 0x6983;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kNoCurrentFile = 0x6986;
constexpr uint16_t kBadSecureMessaging = 0x6988;
constexpr uint16_t kBadData = 0x6A80;
constexpr uint16_t kFileNotFound = 0x6A82;
constexpr uint16_t kNoMemory = 0x6A84;
constexpr uint16_t kBadP1P2 = 0x6A86;
constexpr uint16_t kKeyNotFound = 0x6A88;
constexpr uint16_t kFileExists = 0x6A89;
constexpr uint16_t kOutOfFile = 0x6B00;
constexpr uint16_t kWrongLeBase = 0x6C00;  // 6Cxx: xx bytes are there
constexpr uint16_t kInsNotSupported = 0x6D00;
constexpr uint16_t kClaNotSupported = 0x6E00;
constexpr uint16_t kNoDiagnosis = 0x6F00;  // also the reset fault's usual word
}  // namespace sw

struct ChipFile {
    uint8_t type = 0;  // 01 transparent, 1D key file, 13, 25 public key, 2B private key
    uint8_t attribute = 0;
    uint8_t access[3] = {};
    uint8_t extra[12] = {};
    std::vector<uint8_t> data;  // the file's size in bytes, zero-filled at creation
};

struct ChipKey {
    uint8_t record[8] = {};  // the key record as written (byte 6 the checksum)
    uint8_t value[8] = {};
    bool pinClass = false;  // written with P1 85: VERIFY, CHANGE PIN and unblock address it
    uint8_t triesLeft = 0;  // meaningful when RetryLimit() is not 0
    bool verified = false;  // passed VERIFY since the last reset
    uint8_t RetryLimit() const { return record[4] >> 5; }
};

// A command answered with a given status word instead of being carried out: every command whose
// first bytes equal headerPrefix (1 to 4 bytes of CLA INS P1 P2).
struct CommandFault {
    std::vector<uint8_t> headerPrefix;
    uint16_t statusWord = 0;
};

class Chip {
public:
    static constexpr int kModel100 = 100;
    static constexpr int kModel200 = 200;
    static constexpr size_t kSerialSize = 8;
    static constexpr size_t kMemorySize = 65536;  // room for the files' contents

    // A chip fresh from the factory: state 1, no files, no keys. With placeholder set, its answer
    // to reset carries 00 01 02 03 04 05 06 07 and only 49 A6 3A A6 37 tells the real serial.
    // False for a model other than 100 or 200.
    static bool CreateBlank(int model, const uint8_t serial[kSerialSize], bool placeholder,
                            Chip* out);

    // Answer to reset followed by 90 00 (or only the reset fault's status word, the chip then left
    // untouched). A reset clears the security state, the current file and the challenge.
    std::vector<uint8_t> Reset();
    // One command APDU; the reply data followed by SW1 SW2. Never splits replies (61xx is the
    // transport's business).
    std::vector<uint8_t> Transmit(const uint8_t* apdu, size_t len);

    // The whole state, volatile parts included, in a versioned binary form.
    void Serialize(std::vector<uint8_t>* out) const;
    // False (out untouched) for data that are not a chip of a known version.
    static bool Deserialize(const uint8_t* data, size_t len, Chip* out);

    // Stores the transfer key (EXTERNAL AUTHENTICATE key 0) that the card library derives for the
    // serial in this chip's answer to reset, as an issuer does before shipping a model-100 chip.
    bool ProvisionTransferKey(const CardKeyMaterial& material);
    void SetTransferKey(const uint8_t key[8]);

    int model() const { return model_; }
    const uint8_t* serial() const { return serial_; }
    bool placeholder() const { return placeholder_; }
    // The serial the answer to reset shows (the placeholder for a placeholder chip).
    void AtrSerial(uint8_t out[kSerialSize]) const;
    // Card state in the common numbering 0, 1, 2, 4, 8.
    uint8_t state() const { return state_; }
    // False for a state the model cannot be in (model 100 knows 0, 1 and 4).
    bool SetState(uint8_t state);

    const std::map<uint16_t, ChipFile>& files() const { return files_; }
    const std::map<uint8_t, ChipKey>& keys() const { return keys_; }
    bool HasTransferKey() const { return hasTransferKey_; }

    // Fault knobs. A reset status word of 0 means no fault.
    void SetResetFault(uint16_t statusWord) { resetFault_ = statusWord; }
    uint16_t resetFault() const { return resetFault_; }
    std::vector<CommandFault>& commandFaults() { return commandFaults_; }
    const std::vector<CommandFault>& commandFaults() const { return commandFaults_; }
    // Every challenge then repeats these 8 bytes (tests); an empty vector restores random ones.
    void SetFixedChallenge(const std::vector<uint8_t>& eightBytes);

    // Readable summary for the token tool: files, key records and counters, no key values.
    std::string Describe() const;

private:
    struct Apdu;
    uint16_t Dispatch(const Apdu& a, std::vector<uint8_t>* reply);
    uint16_t GetChallenge(const Apdu& a, std::vector<uint8_t>* reply);
    uint16_t ExternalAuthenticate(const Apdu& a);
    uint16_t Verify(const Apdu& a);
    uint16_t Select(const Apdu& a);
    uint16_t ReadBinary(const Apdu& a, std::vector<uint8_t>* reply);
    uint16_t UpdateBinary(const Apdu& a);
    uint16_t Probe(const Apdu& a, std::vector<uint8_t>* reply);
    uint16_t Erase(const Apdu& a);
    uint16_t CreateFile(const Apdu& a);
    uint16_t Personalisation(const Apdu& a);
    uint16_t LoadTransferKey(const Apdu& a);
    uint16_t WriteKey(const Apdu& a, const std::vector<uint8_t>& plain);
    uint16_t ChangePin(const Apdu& a, const std::vector<uint8_t>& plain);
    uint16_t Unblock(const Apdu& a);
    uint16_t Secure(const Apdu& a);
    uint16_t GenerateKeyPair(const Apdu& a);
    uint16_t StorePendingPair(const Apdu& a);
    uint16_t ExportPublic(const Apdu& a, std::vector<uint8_t>* reply);
    uint16_t ImportKey(const Apdu& a);
    uint16_t RsaOperation(const Apdu& a, bool privateKey, std::vector<uint8_t>* reply);
    uint16_t CheckPin(ChipKey* key, const uint8_t* candidate, size_t len);
    ChipFile* FindKeyFile(uint8_t reference, uint8_t type);
    bool UserPinVerified() const;
    bool HasKeyFile() const;
    size_t MemoryUsed() const;
    void ClearSecurityState();

    // Persistent state.
    int model_ = kModel100;
    uint8_t serial_[kSerialSize] = {};
    bool placeholder_ = false;
    uint8_t state_ = 1;
    bool hasTransferKey_ = false;
    uint8_t transferKey_[8] = {};
    std::map<uint16_t, ChipFile> files_;
    std::map<uint8_t, ChipKey> keys_;  // by key number (record byte 0)

    // Volatile state, cleared by a reset but kept across exchanges and reopening.
    enum class Auth : uint8_t { kNone = 0, kTransferKey = 1, kMfKey = 2 };
    Auth auth_ = Auth::kNone;
    bool challengeArmed_ = false;  // the previous command was an 8-byte GET CHALLENGE
    uint8_t challenge_[8] = {};
    bool hasCurrentFile_ = false;
    uint16_t currentFile_ = 0;
    bool pendingPair_ = false;  // a key generation waiting for 80 02 00 00 00
    uint8_t pendingPublicRef_ = 0;
    uint8_t pendingPrivateRef_ = 0;
    std::vector<uint8_t> pendingPublic_;
    std::vector<uint8_t> pendingPrivate_;

    // Knobs.
    uint16_t resetFault_ = 0;
    std::vector<CommandFault> commandFaults_;
    std::vector<uint8_t> fixedChallenge_;
};

}  // namespace sim
