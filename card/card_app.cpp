#include "card/card_app.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "card/app_result.h"
#include "card/channel_result.h"
#include "card/smart_card.h"
#include "card_variant.h"
#include "crypto/alg_factory.h"
#include "crypto/alg_helpers.h"

namespace {

constexpr int kStatusOk = 0x9000;
constexpr int kRsaBlock = 128;

// A hex command header with one formatted byte: fmt takes the prefix and the byte.
struct HexHeader {
    char text[32];
    HexHeader(const char* fmt, const char* prefix, int byte) {
        std::snprintf(text, sizeof text, fmt, prefix, byte & 0xFF);
    }
};

// Retry count x of a 63Cx status word, or -1.
int RetriesOf(int status) {
    return (status & 0xFFF0) == 0x63C0 ? status & 0x0F : -1;
}

// Encoders come from the algorithm factory and are deleted before the operation returns.
using Encoder = std::unique_ptr<IAlgEncodeMethod>;

// Sends a block, reversed, to the RSA command (80F6 or 80F8) of keyId; the card's answer comes
// back reversed into reply. 0, or 52380 when the exchange fails.
int ExchangeRsaBlock(CRVQ110SmartCard* channel, const char* command, int keyId,
                     const unsigned char* block, unsigned blockLen, unsigned char* reply,
                     unsigned int* replyLen) {
    const HexHeader header("%s%02x0080", command, (keyId & 0xFF) | 0x80);
    return channel->SendHexApduReversed(header.text, reply, replyLen, block, blockLen) == 0
               ? 0
               : appresult::kRsaExchangeFailed;
}

}  // namespace

CAbstractICAPP::KeyUse::KeyUse(CAbstractICAPP* owner) : app(owner) {
    app->inKeyUse = true;
}

CAbstractICAPP::KeyUse::~KeyUse() {
    app->ClearCardKeys();
    app->inKeyUse = false;
    app->atrFresh = false;
}

int CAbstractICAPP::BeginKeyUse() {
    const int rc = keyMaterial.Load();
    if (rc != 0 || !card_variant::kCardReadsAtrAfresh) return rc;
    return RefreshOperationAtr();
}

int CAbstractICAPP::RefreshOperationAtr() {
    const int rc = RefreshAtr();
    atrFresh = inKeyUse && rc == 0;
    return rc;
}

CAbstractICAPP::CAbstractICAPP(int handle, const unsigned char* atr, int atrLen) : handle(handle) {
    if (atr && atrLen > 0) this->atr.Parse(atr, static_cast<unsigned>(atrLen));
    ClearCardKeys();
    std::memset(EndCommand, 0, sizeof EndCommand);
    std::memset(changePinPrefix, 0, sizeof changePinPrefix);
}

CAbstractICAPP::~CAbstractICAPP() {
    ClearCardKeys();
}

void CAbstractICAPP::SetChannel(std::unique_ptr<CRVQ110SmartCard> newChannel) {
    channel = std::move(newChannel);
    checksumChannel = channel.get();
}

void CAbstractICAPP::InitKeyConFileInfo() {
    keyConFileInfo.assign(containerCount, KeyConFileInfo());
    for (unsigned int index = 0; index < containerCount; ++index) {
        const int base = static_cast<int>(index + 1) * 0x1100;
        const int slot = static_cast<int>(4 * index);
        KeyConFileInfo& info = keyConFileInfo[index];
        info.containerFid = base + 0x1F;
        info.certFid = {{1, base + 0x1D}, {2, base + 0x1E}};
        info.pubKeyId = {{1, base + slot + 3}, {2, base + slot + 1}};
        info.privKeyId = {{1, base + slot + 4}, {2, base + slot + 2}};
    }
}

void CAbstractICAPP::ClearCardKeys() {
    WipeBytes(MainTransferKey, sizeof MainTransferKey);
    WipeBytes(MainMFKey, sizeof MainMFKey);
    WipeBytes(MainTSKey, sizeof MainTSKey);
    keyMaterial.Wipe();
}

int CAbstractICAPP::RefreshAtr() {
    unsigned char raw[50] = {};
    unsigned int len = sizeof raw;
    int rc = GetATR(raw, &len);
    if (rc != 0) return rc;
    return atr.Parse(raw, len);
}

int CAbstractICAPP::CardSerial(unsigned char* serial8) {
    if (card_variant::kCardReadsAtrAfresh && !atrFresh) {
        const int rc = RefreshOperationAtr();
        if (rc != 0) return rc;
    }
    unsigned char serial[512] = {};
    int len = sizeof serial;
    const int rc = atr.GetSerial(serial, &len);
    if (rc == 0) std::memcpy(serial8, serial, 8);
    return rc;
}

int CAbstractICAPP::DeriveCardKeys() {
    int rc = keyMaterial.loaded ? 0 : keyMaterial.Load();
    unsigned char serial[8] = {};
    if (rc == 0) rc = CardSerial(serial);
    const struct {
        const unsigned char* wrappedMaster;
        unsigned char* slot;
    } keys[] = {{keyMaterial.wrappedTransferMaster, MainTransferKey},
                {keyMaterial.wrappedMFMaster, MainMFKey},
                {keyMaterial.wrappedTSMaster, MainTSKey}};
    for (const auto& key : keys) {
        if (rc != 0) break;
        SecretBytes<8> master;
        rc = DesDecrypt(key.wrappedMaster, master.bytes, keyMaterial.wrappingKey);
        if (rc == 0) rc = DesEncrypt(serial, key.slot, master.bytes);
    }
    // A failed derivation keeps no half of the keys, whoever called it.
    if (rc != 0) ClearCardKeys();
    return rc;
}

int CAbstractICAPP::DeriveTransportKey(unsigned char* out, unsigned int* len) {
    int rc = keyMaterial.loaded ? 0 : keyMaterial.Load();
    if (rc != 0) return rc;
    unsigned char serial[8];
    rc = CardSerial(serial);
    if (rc != 0) return rc;
    *len = 8;
    return DesEncrypt(serial, out, keyMaterial.transportMasterKey);
}

int CAbstractICAPP::ChangePin(int pinRef, const unsigned char* oldKey, int oldKeyLen,
                              const unsigned char* newKey, int newKeyLen, int* retries) {
    // The keys travel in one secure command of at most 255 bytes; each length is bounded
    // alone, so that their sum cannot wrap.
    if (!oldKey || !newKey || !retries || oldKeyLen <= 0 || newKeyLen <= 0 || oldKeyLen > 238 ||
        newKeyLen > 238 - oldKeyLen)
        return appresult::kBadArgument;
    *retries = 255;
    KeyUse use(this);
    int rc = BeginKeyUse();
    if (rc != 0) return rc;
    char header[sizeof changePinPrefix + 8];
    std::snprintf(header, sizeof header, "%s%02x%02x", changePinPrefix, pinRef & 0xFF,
                  (oldKeyLen + newKeyLen) & 0xFF);
    SecretBytes<512> data;
    std::memcpy(data.bytes, oldKey, static_cast<std::size_t>(oldKeyLen));
    std::memcpy(data.bytes + oldKeyLen, newKey, static_cast<std::size_t>(newKeyLen));
    rc = DeriveCardKeys();
    if (rc != 0) return rc;
    const int status = channel->SendSecureApdu(header, MainTSKey, data.bytes,
                                               static_cast<unsigned>(oldKeyLen + newKeyLen));
    ClearCardKeys();
    if (status == kStatusOk) return 0;
    if (status == 0x6983) return appresult::kPinBlocked;
    const int x = RetriesOf(status);
    if (x >= 0) *retries = x;
    return appresult::kChangePinFailed;
}

int CAbstractICAPP::UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                               const unsigned char* newKey, int newKeyLen, int* retries) {
    // The transport key and the new key travel in one plain command of at most 255 bytes.
    if (!adminKey || !newKey || !retries || adminKeyLen <= 0 || newKeyLen <= 0 || newKeyLen > 242)
        return appresult::kBadArgument;
    *retries = 255;
    KeyUse use(this);
    int rc = BeginKeyUse();
    if (rc != 0) return rc;
    rc = channel->VerifyPin(3, adminKey, static_cast<unsigned>(adminKeyLen), retries);
    if (rc != 0) return rc;
    SecretBytes<20> transport;
    unsigned int transportLen = sizeof transport.bytes;
    rc = DeriveTransportKey(transport.bytes, &transportLen);
    if (rc != 0) return rc;
    char header[32];
    std::snprintf(header, sizeof header, "802C00%02x%02x", pinRef & 0xFF, (8 + newKeyLen) & 0xFF);
    SecretBytes<512> data;
    std::memcpy(data.bytes, transport.bytes, 8);
    std::memcpy(data.bytes + 8, newKey, static_cast<std::size_t>(newKeyLen));
    const int status =
        channel->SendHexApduNoResp(header, data.bytes, static_cast<unsigned>(8 + newKeyLen));
    if (status == kStatusOk) return 0;
    if (status == 0x6985) return appresult::kUnblockRefused;
    const int x = RetriesOf(status);
    if (x >= 0) *retries = x;
    return appresult::kUnblockFailed;
}

int CAbstractICAPP::VerifyPin(int keyRef, const unsigned char* key, int keyLen, int* retries) {
    if (keyLen < 0) return appresult::kBadArgument;
    return channel->VerifyPin(keyRef, key, static_cast<unsigned>(keyLen), retries);
}

int CAbstractICAPP::GenRandom(unsigned char* buf, int len) {
    if (len < 0) return appresult::kBadArgument;
    return channel->GenRandom(buf, static_cast<unsigned>(len));
}

int CAbstractICAPP::GetHandle() {
    return handle;
}

int CAbstractICAPP::GetATR(unsigned char* buf, unsigned int* len) {
    if (buf && len && *len) return channel->GetATR(buf, len);
    unsigned char discarded[50];
    unsigned int discardedLen = sizeof discarded;
    return channel->GetATR(discarded, &discardedLen);
}

int CAbstractICAPP::ResetCard() {
    return GetATR(nullptr, nullptr);
}

int CAbstractICAPP::WriteFile(int fid, const unsigned char* data, int len) {
    if (len < 0 || len > 0xFFFF || (!data && len > 0)) return appresult::kBadArgument;
    int rc = channel->SelectFile(fid);
    if (rc != 0) return rc;
    const std::size_t total = static_cast<std::size_t>(len) + 2;
    std::unique_ptr<unsigned char[]> file(new (std::nothrow) unsigned char[total]);
    if (!file) return appresult::kNoMemory;
    file[0] = static_cast<unsigned char>((len >> 8) & 0xFF);
    file[1] = static_cast<unsigned char>(len & 0xFF);
    if (len > 0) std::memcpy(file.get() + 2, data, static_cast<std::size_t>(len));
    return channel->WriteChunked(file.get(), static_cast<unsigned>(total));
}

int CAbstractICAPP::ReadFile(int fid, unsigned char* out, int* len) {
    if (!out || !len || *len < 0) return appresult::kBadArgument;
    int rc = channel->SelectFile(fid);
    if (rc != 0) return rc;
    unsigned char prefix[2] = {};
    unsigned int got = sizeof prefix;
    rc = channel->ReadChunked(prefix, &got);
    if (rc != 0) return rc;
    if (got < sizeof prefix) return channelresult::kReadFailed;
    const int n = prefix[0] * 256 + prefix[1];
    if (*len < n + 2) return appresult::kBufferTooSmall;
    got = static_cast<unsigned>(n + 2);
    rc = channel->ReadChunked(out, &got);
    if (rc != 0) return rc;
    // A file that ends early must not pass for one of the announced length.
    if (got < static_cast<unsigned>(n + 2)) return channelresult::kReadFailed;
    std::memmove(out, out + 2, static_cast<std::size_t>(n));
    *len = n;
    return 0;
}

// Encodes in with encoder and sends the block, reversed, to the RSA command of keyId; the
// card's answer comes back reversed into out.
int CAbstractICAPP::SendEncodedBlock(IAlgEncodeMethod* encoder, const char* command, int keyId,
                                     const unsigned char* in, int inLen, unsigned char* out,
                                     int* outLen) {
    if (!encoder) return appresult::kNoMemory;
    unsigned char block[512];
    std::uint32_t blockLen = sizeof block;
    int rc = encoder->Encode(in, static_cast<std::uint32_t>(inLen), block, &blockLen);
    if (rc != 0) return rc;
    unsigned int len = static_cast<unsigned>(*outLen);
    rc = ExchangeRsaBlock(channel.get(), command, keyId, block, blockLen, out, &len);
    if (rc == 0) *outLen = static_cast<int>(len);
    return rc;
}

int CAbstractICAPP::Sign(int hashType, int keyId, const unsigned char* digest, int digestLen,
                         unsigned char* out, int* outLen) {
    if (!digest || digestLen <= 0 || !out || !outLen || *outLen <= 0)
        return appresult::kBadArgument;
    const Encoder encoder(
        CQMBAlgorithmFactory::GetInstance()->CreateEncodeMethodSign(hashType, kRsaBlock));
    return SendEncodedBlock(encoder.get(), "80F8", keyId, digest, digestLen, out, outLen);
}

int CAbstractICAPP::VerifySignature(int hashType, int keyId, const unsigned char* digest,
                                    int digestLen, const unsigned char* sig, int sigLen) {
    if (!digest || digestLen <= 0 || !sig || sigLen <= 0) return appresult::kBadArgument;
    unsigned char reply[255] = {};
    unsigned int replyLen = sizeof reply;
    int rc = ExchangeRsaBlock(channel.get(), "80F6", keyId, sig, static_cast<unsigned>(sigLen),
                              reply, &replyLen);
    if (rc != 0) return rc;
    Encoder encoder(
        CQMBAlgorithmFactory::GetInstance()->CreateEncodeMethodSign(hashType, kRsaBlock));
    if (!encoder) return appresult::kNoMemory;
    unsigned char expected[512];
    std::uint32_t expectedLen = sizeof expected;
    rc = encoder->Encode(digest, static_cast<std::uint32_t>(digestLen), expected, &expectedLen);
    if (rc != 0) return rc;
    // A short answer cannot hold a whole signature block.
    if (replyLen < kRsaBlock || replyLen < expectedLen) return appresult::kSignatureMismatch;
    return std::memcmp(reply, expected, expectedLen) == 0 ? 0 : appresult::kSignatureMismatch;
}

int CAbstractICAPP::PublicKeyEncrypt(int keyId, const unsigned char* in, int inLen,
                                     unsigned char* out, int* outLen) {
    if (!in || inLen <= 0 || !out || !outLen || *outLen <= 0) return appresult::kBadArgument;
    if constexpr (!card_variant::kCardFullOperationSet) {
        return appresult::kBadArgument;
    } else {
        const Encoder encoder(
            CQMBAlgorithmFactory::GetInstance()->CreateEncodeMethodEncrypt(kRsaBlock));
        return SendEncodedBlock(encoder.get(), "80F6", keyId, in, inLen, out, outLen);
    }
}

int CAbstractICAPP::PrivateKeyDecrypt(int keyId, const unsigned char* in, int inLen,
                                      unsigned char* out, int* outLen) {
    if (!in || inLen <= 0 || !out || !outLen || *outLen <= 0) return appresult::kBadArgument;
    if constexpr (!card_variant::kCardFullOperationSet) {
        return appresult::kBadArgument;
    } else {
        // The deciphered block is wiped on every path out.
        SecretBytes<255> block;
        unsigned int blockLen = sizeof block.bytes;
        int rc = ExchangeRsaBlock(channel.get(), "80F8", keyId, in, static_cast<unsigned>(inLen),
                                  block.bytes, &blockLen);
        if (rc != 0) return rc;
        Encoder encoder(CQMBAlgorithmFactory::GetInstance()->CreateEncodeMethodEncrypt(kRsaBlock));
        if (!encoder) return appresult::kNoMemory;
        std::uint32_t len = static_cast<std::uint32_t>(*outLen);
        rc = encoder->Decode(block.bytes, blockLen, out, &len);
        if (rc != 0) return rc;
        *outLen = static_cast<int>(len);
        return 0;
    }
}

int CAbstractICAPP::ExportPublicKey(int keyId, PublicKeyBlob* out) {
    if (!out) return appresult::kBadArgument;
    const HexHeader header("%s%02x0084", "80D8", (keyId & 0xFF) | 0x60);
    unsigned char reply[200] = {};
    unsigned int replyLen = sizeof reply;
    const int rc = channel->SendHexApduReversed(header.text, reply, &replyLen, nullptr, 0);
    // The key is the exponent (4 bytes) and the modulus (128 bytes), reversed as a whole.
    if (rc != 0 || replyLen < 4 + sizeof out->modulus) return appresult::kExportFailed;
    std::memcpy(out->modulus, reply + 4, sizeof out->modulus);
    out->exponent = static_cast<std::uint32_t>(reply[0]) << 24 |
                    static_cast<std::uint32_t>(reply[1]) << 16 |
                    static_cast<std::uint32_t>(reply[2]) << 8 | reply[3];
    out->bits = 1024;
    return 0;
}

int CAbstractICAPP::GenerateKeyPair(int pubKeyId, int privKeyId) {
    char header[32];
    std::snprintf(header, sizeof header, "80D0%02x%02x00", pubKeyId & 0x1F, privKeyId & 0x1F);
    if (channel->SendHexApduNoResp(header, nullptr, 0) != kStatusOk)
        return appresult::kGenerateFailed;
    if (channel->SendHexApduNoResp("8002000000", nullptr, 0) != kStatusOk)
        return appresult::kGenerateEndFailed;
    return 0;
}

int CAbstractICAPP::SendReversedData(const char* hexHeader, const unsigned char* data, int len) {
    Encoder reverse(CQMBAlgorithmFactory::GetInstance()->CreateReverseData());
    if (!reverse) return appresult::kNoMemory;
    unsigned char reversed[200];
    std::uint32_t reversedLen = sizeof reversed;
    const int rc = reverse->Encode(data, static_cast<std::uint32_t>(len), reversed, &reversedLen);
    if (rc != 0) return rc;
    return channel->SendHexApduNoResp(hexHeader, reversed, reversedLen);
}

int CAbstractICAPP::ImportPublicKey(int keyId, const PublicKeyBlob* key) {
    if (!key) return appresult::kBadArgument;
    const int id = (keyId & 0xFF) | 0x40;
    int rc = SendReversedData(HexHeader("%s%02x0280", "80D2", id).text, key->modulus,
                              sizeof key->modulus);
    if (rc != kStatusOk) return rc;
    const unsigned char exponent[4] = {static_cast<unsigned char>(key->exponent >> 24),
                                       static_cast<unsigned char>(key->exponent >> 16),
                                       static_cast<unsigned char>(key->exponent >> 8),
                                       static_cast<unsigned char>(key->exponent)};
    rc = SendReversedData(HexHeader("%s%02x0104", "80D2", id).text, exponent, sizeof exponent);
    return rc == kStatusOk ? 0 : rc;
}

unsigned int CAbstractICAPP::GetContainerCount() {
    return containerCount;
}

KeyConFileInfo* CAbstractICAPP::GetKeyConFileInfo(unsigned int index) {
    return index < containerCount && index < keyConFileInfo.size() ? &keyConFileInfo[index]
                                                                   : nullptr;
}

ATRStruct* CAbstractICAPP::GetATRStruct() {
    return &atr;
}

int CAbstractICAPP::GetModel() {
    return atr.GetModel();
}

int CAbstractICAPP::ReadCardSerial(unsigned char* out, unsigned int* len,
                                   bool askChipForPlaceholder) {
    if (!len) return appresult::kBadArgument;
    int rc = RefreshAtr();
    if (rc != 0) return rc;
    unsigned char serial[20] = {};
    int serialLen = sizeof serial;
    rc = atr.GetSerial(serial, &serialLen);
    if (rc != 0) return rc;
    static const unsigned char kPlaceholder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    if (askChipForPlaceholder && std::memcmp(serial, kPlaceholder, 8) == 0) {
        unsigned int replyLen = sizeof serial;
        rc = channel->SendHexApdu("49a63aa637", serial, &replyLen, nullptr, 0);
        if (rc != kStatusOk || replyLen == 0) return appresult::kChipSerialFailed;
        serialLen = static_cast<int>(replyLen);
    }
    const unsigned int n = static_cast<unsigned>(serialLen);
    if (!out) {
        *len = n;
        return 0;
    }
    if (*len < n) {
        *len = n;
        return appresult::kBufferTooSmall;
    }
    std::memcpy(out, serial, n);
    *len = n;
    return 0;
}

int CAbstractICAPP::GetCardSerial(unsigned char* out, unsigned int* len) {
    return ReadCardSerial(out, len, false);
}

int CAbstractICAPP::SelectMF() {
    return channel->SendHexApduNoResp("00A4000000", nullptr, 0) == kStatusOk
               ? 0
               : appresult::kSelectMFFailed;
}

int CAbstractICAPP::SendEndCommand() {
    return channel->SendHexApduNoResp(EndCommand, nullptr, 0) == kStatusOk
               ? 0
               : appresult::kEndCommandFailed;
}
