#include <cstdio>
#include <cstring>

#include "card/channel_result.h"
#include "card/smart_card.h"
#include "crypto/alg_codes.h"
#include "crypto/alg_helpers.h"
#include "crypto/wipe.h"

using namespace channelresult;

namespace {

constexpr unsigned kHeaderSize = 5;
constexpr unsigned kMacSize = 4;
constexpr unsigned kMaxPinLen = 127;
constexpr int kMaxReference = 0xFF;  // key references travel as one byte

}  // namespace

int CDidAvV1SmartCard::BuildVerifyCommand(const unsigned char* pin, unsigned pinLen, int keyRef,
                                          char* hexOut, unsigned* hexLen) {
    if (pin == nullptr || pinLen == 0 || pinLen > kMaxPinLen || hexOut == nullptr ||
        hexLen == nullptr || *hexLen < 11 || keyRef < 0 || keyRef > kMaxReference) {
        return kBadArgument;
    }
    const int written = std::snprintf(hexOut, *hexLen, "%s%02x%02x", "002000",
                                      static_cast<unsigned>(keyRef), pinLen);
    *hexLen = static_cast<unsigned>(written);
    return kOk;
}

int CDidAvV1SmartCard::ExternalAuthenticate(const unsigned char* key8, int keyId) {
    if (key8 == nullptr || keyId < 0 || keyId > kMaxReference) return kBadArgument;
    unsigned char challenge[8] = {};
    int result = GetChallenge8(challenge);
    if (result != kOk) return result;
    unsigned char cryptogram[8];
    result = DesEncrypt(challenge, cryptogram, key8);
    if (result == kOk) {
        char text[] = "0082000008";
        char p1[3];
        std::snprintf(p1, sizeof(p1), "%02X", static_cast<unsigned>(keyId));
        text[4] = p1[0];
        text[5] = p1[1];
        result = SendHexApduNoResp(text, cryptogram, sizeof(cryptogram)) == kStatusOk
                     ? kOk
                     : kExternalAuthFailed;
    }
    SecureWipe(challenge, sizeof(challenge));
    SecureWipe(cryptogram, sizeof(cryptogram));
    return result;
}

int CDidAvV1SmartCard::VendorCommand05() {
    return SendHexApduNoResp("000580500300B000", nullptr, 0) == kStatusOk ? kOk
                                                                          : kVendorCommandFailed;
}

int CDidAvV1SmartCard::GetSessionKey(unsigned char* out8, const unsigned char* key8) {
    if (out8 == nullptr || key8 == nullptr) return kBadArgument;
    unsigned char challenge[8] = {};
    int result = GetChallenge8(challenge);
    if (result == kOk) result = DesEncrypt(challenge, out8, key8);
    SecureWipe(challenge, sizeof(challenge));
    return result;
}

int CDidAvV1SmartCard::EncryptData(const unsigned char* data, unsigned char n, unsigned char* out,
                                   unsigned* outLen, const unsigned char* key) {
    if (data == nullptr || out == nullptr || outLen == nullptr || key == nullptr || n == 0 ||
        *outLen == 0) {
        return kBadArgument;
    }
    unsigned char plain[1 + 255];
    plain[0] = n;
    std::memcpy(plain + 1, data, n);
    const int result =
        EcbEncrypt(algtype::kDes, algtype::kPaddingDidAv, plain, 1u + n, out, outLen, key);
    SecureWipe(plain, sizeof(plain));
    return result;
}

int CDidAvV1SmartCard::ComputeMac(const unsigned char* data, unsigned len, unsigned char* mac,
                                  const unsigned char* key) {
    if (data == nullptr || mac == nullptr || key == nullptr || len == 0) return kBadArgument;
    const unsigned char zeroIv[8] = {};
    unsigned char block[8];
    unsigned blockLen = sizeof(block);
    const int result =
        CbcMac(algtype::kDes, algtype::kPaddingDidAv, data, len, block, &blockLen, key, zeroIv);
    if (result == kOk) std::memcpy(mac, block, kMacSize);
    SecureWipe(block, sizeof(block));
    return result;
}

bool CDidAvV1SmartCard::SecureCommandFits(unsigned plainLen) {
    return plainLen >= kHeaderSize && plainLen - kHeaderSize <= kMaxSecureData;
}

int CDidAvV1SmartCard::WrapSecureApdu(unsigned char* apdu, unsigned* len,
                                      const unsigned char* key) {
    if (apdu == nullptr || len == nullptr || key == nullptr || !SecureCommandFits(*len)) {
        return kBadArgument;
    }
    unsigned cipherLen = 0;
    if (*len > kHeaderSize) {
        unsigned char cipher[kCommandSize];
        cipherLen = sizeof(cipher);
        const int result =
            EncryptData(apdu + kHeaderSize, static_cast<unsigned char>(*len - kHeaderSize), cipher,
                        &cipherLen, key);
        if (result != kOk) return result;
        std::memcpy(apdu + kHeaderSize, cipher, cipherLen);
        apdu[4] = static_cast<unsigned char>(cipherLen);
    }
    apdu[4] = static_cast<unsigned char>(apdu[4] + kMacSize);
    const int result =
        ComputeMac(apdu, kHeaderSize + cipherLen, apdu + kHeaderSize + cipherLen, key);
    if (result != kOk) return result;
    *len = kHeaderSize + cipherLen + kMacSize;
    return kOk;
}

int CDidAvV1SmartCard::SendSecureApdu(const char* hexHeader, const unsigned char* key8,
                                      const unsigned char* data, unsigned dataLen) {
    if (hexHeader == nullptr || hexHeader[0] == '\0' || key8 == nullptr) return kBadArgument;
    unsigned char command[kCommandSize];
    unsigned commandLen = 0;
    int result = BuildCommand(hexHeader, data, dataLen, command, &commandLen);
    if (result == kOk && !SecureCommandFits(commandLen)) result = kBadArgument;
    unsigned char sessionKey[8];
    if (result == kOk) result = GetSessionKey(sessionKey, key8);
    if (result == kOk) result = WrapSecureApdu(command, &commandLen, sessionKey);
    SecureWipe(sessionKey, sizeof(sessionKey));
    if (result == kOk) {
        unsigned char reply[kReplySize];
        unsigned char replyLen = kReplySize;
        result = Transmit(static_cast<unsigned char>(commandLen), command, &replyLen, reply);
    }
    SecureWipe(command, sizeof(command));
    return result;
}

unsigned char CRVQ110SmartCard::Checksum(const unsigned char* data, unsigned len) {
    unsigned char sum = 0xA5;
    for (unsigned i = 0; data != nullptr && i < len; ++i) sum ^= data[i];
    return sum;
}

int CRVQ110SmartCard::BuildChecksumData(const unsigned char* part1, const unsigned char* part2,
                                        unsigned len1, unsigned len2, unsigned char* data) {
    constexpr unsigned kChecksumIndex = 6;
    if ((part1 == nullptr && len1 > 0) || (part2 == nullptr && len2 > 0) ||
        len1 > kChecksumDataSize || len2 > kChecksumDataSize - len1 ||
        len1 + len2 <= kChecksumIndex) {
        return kBadArgument;
    }
    if (len1 > 0) std::memcpy(data, part1, len1);
    if (len2 > 0) std::memcpy(data + len1, part2, len2);
    // Computed over the data with the old seventh byte still in place.
    data[kChecksumIndex] = Checksum(data, len1 + len2);
    return kOk;
}

int CRVQ110SmartCard::SendSecureWithChecksum(const char* hexHeader, const unsigned char* key8,
                                             const unsigned char* part1, const unsigned char* part2,
                                             unsigned len1, unsigned len2) {
    unsigned char data[kChecksumDataSize];
    int result = BuildChecksumData(part1, part2, len1, len2, data);
    if (result == kOk) result = SendSecureApdu(hexHeader, key8, data, len1 + len2);
    SecureWipe(data, sizeof(data));
    return result;
}

int CRVQ110SmartCard::SendWithChecksum(const char* hexHeader, const unsigned char* part1,
                                       const unsigned char* part2, unsigned len1, unsigned len2) {
    unsigned char data[kChecksumDataSize];
    int result = BuildChecksumData(part1, part2, len1, len2, data);
    if (result == kOk) result = SendHexApduNoResp(hexHeader, data, len1 + len2);
    SecureWipe(data, sizeof(data));
    return result;
}
