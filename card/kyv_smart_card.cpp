#include <algorithm>
#include <cstdio>
#include <cstring>

#include "card/channel_result.h"
#include "card/smart_card.h"
#include "card_variant.h"
#include "crypto/wipe.h"

using namespace channelresult;

namespace {

constexpr int kStatusPinBlocked = 0x6983;

// Whether a result is a card status word with this SW1.
bool HasSw1(int result, int sw1) {
    return result >= 0 && result <= 0xFFFF && (result >> 8) == sw1;
}

bool ValidOffset(int offset) {
    return offset >= 0 && offset <= CKYVSmartCard::kMaxOffset;
}

}  // namespace

CKYVSmartCard::CKYVSmartCard(int handle)
    : CSmartCard(handle),
      writeChunk(card_variant::kFileChunk),
      readChunk(card_variant::kFileChunk) {}

int CKYVSmartCard::SelectFile(int fid) {
    if (fid < 0 || fid > 0xFFFF) return kBadArgument;
    char text[16];
    std::snprintf(text, sizeof(text), "%s%04x", "00A4000002", static_cast<unsigned>(fid));
    const int result = SendHexApduNoResp(text, nullptr, 0);
    return result == kStatusOk || HasSw1(result, 0x61) ? kOk : kSelectFailed;
}

int CKYVSmartCard::ReadBinary(int offset, unsigned char* dst, unsigned char len) {
    if (dst == nullptr || len == 0 || !ValidOffset(offset)) return kBadArgument;
    const unsigned char command[5] = {0x00, 0xB0, static_cast<unsigned char>(offset >> 8),
                                      static_cast<unsigned char>(offset), len};
    unsigned char reply[kReplySize];
    unsigned char replyLen = kReplySize;
    int result = Transmit(sizeof(command), command, &replyLen, reply);
    if (result == kStatusOk && replyLen == len) {
        std::memcpy(dst, reply, len);
        result = kOk;
    } else if (!HasSw1(result, 0x6C)) {
        result = kReadFailed;
    }
    SecureWipe(reply, sizeof(reply));
    return result;
}

int CKYVSmartCard::UpdateBinary(int offset, const unsigned char* data, unsigned char len) {
    if (data == nullptr || len == 0 || len > kMaxUpdate || !ValidOffset(offset)) {
        return kBadArgument;
    }
    unsigned char command[5 + kMaxUpdate] = {0x00, 0xD6, static_cast<unsigned char>(offset >> 8),
                                             static_cast<unsigned char>(offset), len};
    std::memcpy(command + 5, data, len);
    unsigned char reply[kReplySize];
    unsigned char replyLen = kReplySize;
    const int result = Transmit(static_cast<unsigned char>(5 + len), command, &replyLen, reply);
    SecureWipe(command, sizeof(command));
    return result == kStatusOk ? kOk : kUpdateFailed;
}

int CKYVSmartCard::ReadChunked(unsigned char* buf, unsigned* len) {
    if (buf == nullptr || len == nullptr) return kBadArgument;
    const unsigned chunk = readChunk;
    for (unsigned offset = 0; offset < *len;) {
        const unsigned n = std::min(chunk, *len - offset);
        const int result =
            ReadBinary(static_cast<int>(offset), buf + offset, static_cast<unsigned char>(n));
        if (n == chunk && HasSw1(result, 0x6C)) {
            // The card offers fewer bytes: the file ends within this chunk. An offer of a whole
            // chunk or more would report bytes never read.
            const unsigned offered = static_cast<unsigned>(result) & 0xFF;
            if (offered >= chunk) return kReadFailed;
            *len = offset + offered;
            continue;
        }
        if (result != kOk) return result;
        offset += n;
    }
    return kOk;
}

int CKYVSmartCard::WriteChunked(const unsigned char* data, unsigned len) {
    if (data == nullptr || len == 0) return kBadArgument;
    const unsigned chunk = writeChunk;
    for (unsigned offset = 0; offset < len; offset += chunk) {
        const unsigned n = std::min(chunk, len - offset);
        const int result =
            UpdateBinary(static_cast<int>(offset), data + offset, static_cast<unsigned char>(n));
        if (result != kOk) return result;
    }
    return kOk;
}

int CKYVSmartCard::BuildVerifyCommand(const unsigned char*, unsigned, int, char*, unsigned*) {
    return kNoVerifyCommand;
}

int CKYVSmartCard::VerifyPin(int keyRef, const unsigned char* pin, unsigned pinLen, int* retries) {
    if (retries == nullptr) return kBadArgument;
    *retries = 255;
    char header[kCommandSize];
    unsigned headerLen = sizeof(header);
    int result = BuildVerifyCommand(pin, pinLen, keyRef, header, &headerLen);
    if (result != kOk) return result;
    result = SendHexApduNoResp(header, pin, pinLen);
    if (result == kStatusOk) return kOk;
    if (result == kStatusPinBlocked) return kPinBlocked;
    // Only 63 Cx carries a retry count; a transport error or another refusal leaves 255.
    if (HasSw1(result, 0x63) && (result & 0xF0) == 0xC0) *retries = result & 0x0F;
    return kVerifyFailed;
}
