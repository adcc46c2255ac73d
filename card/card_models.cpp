#include "card/card_models.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "card/app_result.h"
#include "card/smart_card.h"

namespace {

constexpr int kStatusOk = 0x9000;

// The create-file commands of the card's file system ("%04X": the file id).
constexpr const char* kCreateKeyFile =
    "80 E0 02 00 15 1D 3FFF 0044 10 01E0E0 000000000000 000000000000";
constexpr const char* kCreate3FFD =
    "80 E0 02 00 15 13 3FFD 0044 10 21E0E0 000000000000 000000000000";
constexpr const char* kCreateLabel =
    "80 E0 02 00 15 01 3FFE 0080 00 000000 000000000000 000000000000";
constexpr const char* kCreateInfo =
    "80 E0 02 00 15 01 %04X 0100 00 000000 000000000000 000000000000";
constexpr const char* kCreatePublic =
    "80 E0 02 00 15 25 %04X 008A 00 000000 000000000000 000000000000";
constexpr const char* kCreatePrivate =
    "80 E0 02 00 15 2B %04X 014F 42 0000E0 000022000000 000000000000";
constexpr const char* kCreateCert =
    "80 E0 02 00 15 01 %04X 0600 00 000000 000000000000 000000000000";
constexpr const char* kCreateE001 =
    "80 E0 02 00 15 01 %04X %04X 00 000000 000000000000 000000000000";
constexpr int kE001 = 0xE001;
constexpr int kE001Size = 0x5502;
constexpr unsigned kE001Fill = 258;

// Key records: the 10-character header text, then the 8 record bytes (byte 6 takes the checksum).
constexpr unsigned kHeaderChars = 10;
struct KeyRecordCommand {
    unsigned char bytes[kHeaderChars + 8];
    KeyRecordCommand(const char* header, std::initializer_list<unsigned char> record) {
        std::memcpy(bytes, header, kHeaderChars);
        std::copy(record.begin(), record.end(), bytes + kHeaderChars);
    }
};
const KeyRecordCommand kMFKeyRecord("84D480001C", {0x08, 0x01, 0x00, 0x00, 0xAB, 0x00, 0x00, 0x08});
const KeyRecordCommand kUserKeyRecord("84D485001C",
                                      {0x01, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x08});
const KeyRecordCommand kTransportKeyRecord("84D485001C",
                                           {0x02, 0x02, 0x00, 0x00, 0xE3, 0x00, 0x00, 0x08});
const KeyRecordCommand kAdminKeyRecord("84D485001C",
                                       {0x03, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x08});
const KeyRecordCommand kTSKeyRecord("84D480001C", {0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08});

// The loading record of the transfer key on a model-200 card in state 1.
const unsigned char kTransferKeyRecord[8] = {0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08};

// Sends one key record with its key under secure messaging.
int SendKeyRecord(CRVQ110SmartCard* channel, const unsigned char* command,
                  const unsigned char* smKey, const unsigned char* key) {
    char header[kHeaderChars + 1] = {};
    std::memcpy(header, command, kHeaderChars);
    return channel->SendSecureWithChecksum(header, smKey, command + kHeaderChars, key, 8, 8);
}

}  // namespace

CXOJ110APP::CXOJ110APP(int handle, const unsigned char* atr, int atrLen)
    : CAbstractICAPP(handle, atr, atrLen) {
    SetChannel(std::make_unique<CRVQ110SmartCard>(handle));
    containerCount = 2;
    InitKeyConFileInfo();
    std::snprintf(EndCommand, sizeof EndCommand, "%s", "80 30 00 00 00");
    std::snprintf(changePinPrefix, sizeof changePinPrefix, "%s", "845E02");
    this->atr.SetModel(100);
}

int CXOJ110APP::ReadStateReply(unsigned char* reply, unsigned int capacity) {
    std::memset(reply, 0, capacity);
    unsigned int len = capacity;
    return channel->SendHexApdu("BFC8000009", reply, &len, nullptr, 0) == kStatusOk
               ? 0
               : appresult::kStateUnreadable;
}

int CXOJ110APP::GetCardState(unsigned char* state) {
    if (!state) return appresult::kBadArgument;
    unsigned char reply[512];
    if (ReadStateReply(reply, sizeof reply) != 0) return appresult::kStateUnreadable;
    switch (reply[0]) {
        case 0xF1:
            *state = reply[7] == 0xFF ? 4 : 1;
            return 0;
        case 0xF9:
            *state = 1;
            return 0;
        case 0xFD:
            *state = 0;
            return 0;
        default:
            return appresult::kStateUnreadable;
    }
}

int CXOJ110APP::SetRetryNibble(unsigned char* record, int n) {
    record[kHeaderChars + 4] |= static_cast<unsigned char>((static_cast<unsigned>(n) << 5) & 0xFF);
    return 0;
}

int CXOJ110APP::WriteKeys(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                          const unsigned char* userKey, int userKeyLen, int userRetries,
                          const unsigned char* transportKey, int transportKeyLen) {
    // Every key record carries exactly 8 key bytes.
    if (!adminKey || !userKey || !transportKey || adminKeyLen != 8 || userKeyLen != 8 ||
        transportKeyLen != 8)
        return appresult::kBadArgument;
    KeyRecordCommand user = kUserKeyRecord;
    KeyRecordCommand admin = kAdminKeyRecord;
    SetRetryNibble(user.bytes, userRetries);
    SetRetryNibble(admin.bytes, adminRetries);
    const struct {
        const unsigned char* command;
        const unsigned char* key;
    } records[] = {{user.bytes, userKey},
                   {kTransportKeyRecord.bytes, transportKey},
                   {admin.bytes, adminKey},
                   {kTSKeyRecord.bytes, MainTSKey}};
    for (const auto& record : records) {
        if (SendKeyRecord(checksumChannel, record.command, MainMFKey, record.key) != kStatusOk)
            return appresult::kWriteKeysFailed;
    }
    return 0;
}

int CXOJ110APP::CreateFileSystem() {
    const int erase = channel->SendHexApduNoResp("8032000000", nullptr, 0);
    if (erase != kStatusOk) return erase;
    int rc = DeriveCardKeys();
    if (rc != 0) return rc;
    const bool keysWritten =
        ResetCard() == 0 && channel->ExternalAuthenticate(MainTransferKey, 0) == 0 &&
        channel->SendHexApduNoResp(kCreateKeyFile, nullptr, 0) == kStatusOk &&
        SendKeyRecord(checksumChannel, kMFKeyRecord.bytes, MainTransferKey, MainMFKey) ==
            kStatusOk &&
        channel->SendHexApduNoResp("80 30 01 01 08 3FFF 0100 0000 0000", nullptr, 0) == kStatusOk &&
        channel->ExternalAuthenticate(MainMFKey, 1) == 0;
    ClearCardKeys();
    if (!keysWritten) return appresult::kFileSystemFailed;

    auto create = [this](const char* format, int fid, int size) {
        char command[96];
        std::snprintf(command, sizeof command, format, fid, size);
        return channel->SendHexApduNoResp(command, nullptr, 0) == kStatusOk;
    };
    bool ok = create(kCreate3FFD, 0, 0) && create(kCreateLabel, 0, 0);
    for (unsigned int i = 0; ok && i < containerCount; ++i) {
        const KeyConFileInfo& info = keyConFileInfo[i];
        ok = create(kCreateInfo, info.containerFid, 0) &&
             create(kCreatePublic, info.pubKeyId.at(2), 0) &&
             create(kCreatePrivate, info.privKeyId.at(2), 0) &&
             create(kCreatePublic, info.pubKeyId.at(1), 0) &&
             create(kCreatePrivate, info.privKeyId.at(1), 0) &&
             create(kCreateCert, info.certFid.at(2), 0) &&
             create(kCreateCert, info.certFid.at(1), 0);
    }
    ok = ok && create(kCreateE001, kE001, kE001Size);
    if (ok) {
        const unsigned char zeros[kE001Fill] = {};
        ok = channel->SelectFile(kE001) == 0 && channel->WriteChunked(zeros, sizeof zeros) == 0;
    }
    return ok ? 0 : appresult::kFileSystemFailed;
}

int CXOJ110APP::ImportPrivateKey(int keyId, const PrivateKeyBlob* key) {
    if (!key) return appresult::kBadArgument;
    char header[16];
    std::snprintf(header, sizeof header, "%s%02x1040", "80D2", (keyId & 0xFF) | 0xC0);
    static const char kPartDigits[] = "1248F";
    for (int part = 0; part < 5; ++part) {
        header[6] = kPartDigits[part];
        const int rc = SendReversedData(header, key->components[part], 64);
        if (rc != kStatusOk) return rc;
    }
    return 0;
}

namespace {

int DualBlock(CRVQ110SmartCard* channel, const char* hex, int failure, const unsigned char* block1,
              unsigned char* reply, const unsigned char* block2) {
    if (!block1 || !reply || !block2) return appresult::kBadArgument;
    unsigned char data[34];
    data[0] = 0x10;
    std::memcpy(data + 1, block2, 16);
    data[17] = 0x10;
    std::memcpy(data + 18, block1, 16);
    unsigned int len = 34;
    return channel->SendHexApdu(hex, reply, &len, data, sizeof data) == kStatusOk ? 0 : failure;
}

}  // namespace

int CXOJ110APP::DualBlockCommand1(const unsigned char* block1, unsigned char* reply,
                                  const unsigned char* block2) {
    return DualBlock(channel.get(), "80FA010422", appresult::kDualBlock1Failed, block1, reply,
                     block2);
}

int CXOJ110APP::DualBlockCommand0(const unsigned char* block1, unsigned char* reply,
                                  const unsigned char* block2) {
    return DualBlock(channel.get(), "80FA000422", appresult::kDualBlock0Failed, block1, reply,
                     block2);
}

int CXOJ110APP::GetCardSerial(unsigned char* out, unsigned int* len) {
    return ReadCardSerial(out, len, true);
}

CXOJ130APP::CXOJ130APP(int handle, const unsigned char* atr, int atrLen)
    : CXOJ110APP(handle, atr, atrLen) {
    this->atr.SetModel(200);
}

int CXOJ130APP::GetCardState(unsigned char* state) {
    if (!state) return appresult::kBadArgument;
    unsigned char reply[200];
    if (ReadStateReply(reply, sizeof reply) != 0) return appresult::kStateUnreadable;
    switch (reply[0]) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x04:
        case 0x08:
            *state = reply[0];
            return 0;
        default:
            return appresult::kStateUnreadable;
    }
}

int CXOJ130APP::PrepareForFormat() {
    unsigned char state = 0;
    if (GetCardState(&state) != 0) return appresult::kStateUnreadable;
    int rc = 0;
    switch (state) {
        case 0:
            return appresult::kStateZero;
        case 1:
            rc = DeriveCardKeys();
            if (rc != 0) return rc;
            if (checksumChannel->SendWithChecksum("80b6800010", kTransferKeyRecord, MainTransferKey,
                                                  8, 8) != kStatusOk) {
                ClearCardKeys();
                return appresult::kTransferKeyFailed;
            }
            rc = channel->ExternalAuthenticate(MainTransferKey, 0);
            ClearCardKeys();
            return rc;
        case 4:
            rc = DeriveCardKeys();
            if (rc != 0) return rc;
            rc = channel->ExternalAuthenticate(MainMFKey, 1);
            ClearCardKeys();
            return rc;
        case 8:
            return appresult::kStateEight;
        default:
            return appresult::kStateUnsupported;
    }
}

int CXOJ130APP::GetCardSerial(unsigned char* out, unsigned int* len) {
    return CAbstractICAPP::GetCardSerial(out, len);
}
