#include "card/smart_card.h"

#include <cstring>

#include "card/card_transport.h"
#include "card/channel_result.h"
#include "card_variant.h"
#include "crypto/wipe.h"

using namespace channelresult;

namespace {

constexpr int kStatusChallengeWarning = 0x6200;

}  // namespace

bool CSmartCard::RefusesHandle() const {
    return card_variant::kRefuseZeroHandle && handle == 0;
}

int CSmartCard::GetATR(unsigned char* buf, unsigned* len) {
    return ResetCard(handle, buf, len);
}

void CSmartCard::HexDigitValue(char* c) {
    if (*c <= '9') {
        *c = static_cast<char>(*c - 0x30);
    } else if (*c <= 'F') {
        *c = static_cast<char>(*c - 0x37);
    } else {
        *c = static_cast<char>(*c - 0x57);
    }
}

void CSmartCard::RemoveSpaces(char* text, unsigned* len) {
    if (text == nullptr || len == nullptr) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < *len; ++i) {
        if (text[i] != ' ') text[kept++] = text[i];
    }
    *len = kept;
}

int CSmartCard::HexToBin(char* text, unsigned* len) {
    if (text == nullptr || len == nullptr || *len == 0 || text[0] == '\0') return kBadArgument;
    RemoveSpaces(text, len);
    const unsigned digits = *len;
    unsigned k = 0;
    for (; 2 * k + 1 < digits; ++k) {
        char high = text[2 * k];
        char low = text[2 * k + 1];
        HexDigitValue(&high);
        HexDigitValue(&low);
        text[k] = static_cast<char>(high * 16 + low);
    }
    text[k] = '\0';
    *len = digits / 2;
    return kOk;
}

int CSmartCard::Transmit(unsigned char len, const unsigned char* apdu, unsigned char* respLen,
                         unsigned char* resp) {
    if (RefusesHandle() || len == 0 || apdu == nullptr || respLen == nullptr || resp == nullptr ||
        *respLen == 0) {
        return kBadArgument;
    }
    const unsigned capacity = *respLen;
    unsigned got = capacity;
    const int result = TransmitToCard(handle, apdu, len, resp, &got);
    // A transport that reports more than it was allowed to write breaks the contract; its
    // length is not passed on.
    if (got > capacity) return kReplyTooLong;
    *respLen = static_cast<unsigned char>(got);
    return result;
}

int CSmartCard::BuildCommand(const char* hex, const unsigned char* data, unsigned dataLen,
                             unsigned char* command, unsigned* len) {
    std::memset(command, 0, kCommandSize);
    const std::size_t textLen = std::strlen(hex);
    if (textLen >= kCommandSize) return kBadArgument;
    std::memcpy(command, hex, textLen);
    unsigned n = static_cast<unsigned>(textLen);
    // A text without a header byte would send the data as the header.
    if (HexToBin(reinterpret_cast<char*>(command), &n) != kOk || n == 0) return kBadArgument;
    if (data != nullptr && dataLen > 0) {
        if (dataLen > kCommandSize - n) return kBadArgument;
        std::memcpy(command + n, data, dataLen);
        n += dataLen;
    }
    *len = n;
    return kOk;
}

int CSmartCard::SendHexApdu(const char* hex, unsigned char* resp, unsigned* respLen,
                            const unsigned char* data, unsigned dataLen) {
    if (hex == nullptr || resp == nullptr || respLen == nullptr || *respLen == 0) {
        return kBadArgument;
    }
    unsigned char command[kCommandSize];
    unsigned commandLen = 0;
    int result = BuildCommand(hex, data, dataLen, command, &commandLen);
    unsigned char reply[kReplySize];
    unsigned char replyLen = kReplySize;
    if (result == kOk) {
        result = Transmit(static_cast<unsigned char>(commandLen), command, &replyLen, reply);
    }
    // Commands carry PIN keys and card keys.
    SecureWipe(command, sizeof(command));
    if (result == kStatusOk) {
        if (replyLen > *respLen) {
            result = kReplyTooLong;
        } else {
            std::memcpy(resp, reply, replyLen);
            *respLen = replyLen;
        }
    }
    SecureWipe(reply, sizeof(reply));
    return result;
}

int CSmartCard::SendHexApduNoResp(const char* hex, const unsigned char* data, unsigned dataLen) {
    unsigned char reply[kReplySize];
    unsigned replyLen = kReplySize;
    const int result = SendHexApdu(hex, reply, &replyLen, data, dataLen);
    SecureWipe(reply, sizeof(reply));
    return result;
}

int CSmartCard::ReverseBytes(const unsigned char* src, unsigned n, unsigned char* dst,
                             unsigned* dstLen) {
    if (src == nullptr || dst == nullptr || dstLen == nullptr || n == 0 || *dstLen < n) {
        return kBadArgument;
    }
    for (unsigned i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
    *dstLen = n;
    return kOk;
}

int CSmartCard::SendHexApduReversed(const char* hex, unsigned char* resp, unsigned* respLen,
                                    const unsigned char* data, unsigned n) {
    if (hex == nullptr || resp == nullptr || respLen == nullptr || *respLen == 0) {
        return kBadArgument;
    }
    // The data are key material on their way to the card.
    unsigned char reversed[kReverseSize];
    unsigned reversedLen = 0;
    int result = kOk;
    if (data != nullptr) {
        reversedLen = kReverseSize;
        result = ReverseBytes(data, n, reversed, &reversedLen);
    }
    unsigned char reply[kReplySize];
    unsigned replyLen = kReplySize;
    if (result == kOk) {
        result =
            SendHexApdu(hex, reply, &replyLen, data != nullptr ? reversed : nullptr, reversedLen);
    }
    SecureWipe(reversed, sizeof(reversed));
    if (result == kStatusOk) {
        result = replyLen > *respLen ? kReplyTooLong : ReverseBytes(reply, replyLen, resp, respLen);
    }
    SecureWipe(reply, sizeof(reply));
    return result;
}

int CSmartCard::GetChallenge(const char* hex, unsigned char* buf, unsigned* len) {
    if (buf == nullptr) return kBadArgument;
    const int result = SendHexApdu(hex, buf, len, nullptr, 0);
    if (result == kStatusOk) return kOk;
    return result == kStatusChallengeWarning ? kChallengeWarning : kChallengeFailed;
}

int CSmartCard::GetChallenge8(unsigned char* buf) {
    unsigned len = 8;
    return GetChallenge("0084000008", buf, &len);
}

int CSmartCard::GetChallenge16(unsigned char* buf) {
    unsigned len = 16;
    return GetChallenge("0084000010", buf, &len);
}

int CSmartCard::GetWholeChallenge16(unsigned char* buf) {
    unsigned len = 16;
    const int result = GetChallenge("0084000010", buf, &len);
    if (result != kOk) return result;
    // Random bytes must never include unwritten ones.
    return len == 16 ? kOk : kChallengeFailed;
}

int CSmartCard::GenRandom(unsigned char* buf, unsigned len) {
    if (RefusesHandle() || buf == nullptr || len == 0) return kBadArgument;
    const unsigned whole = len / 16;
    for (unsigned i = 0; i < whole; ++i) {
        const int result = GetWholeChallenge16(buf + 16 * i);
        if (result != kOk) return result;
    }
    const unsigned rest = len % 16;
    if (rest == 0) return kOk;
    unsigned char block[16];
    const int result = GetWholeChallenge16(block);
    if (result == kOk) std::memcpy(buf + 16 * whole, block, rest);
    SecureWipe(block, sizeof(block));
    return result;
}
