/*
 * Runs PIN, signing, certificate, random and serial requests against one card, filling in the
 * fixed container, key spec and PIN reference. The constructor attaches the handle to the context,
 * the methods pass that same handle on, and the destructor detaches it. Signing and reading the
 * certificate serial first test the container record; the other requests go straight to the
 * context. The public key is exported as a raw modulus and framed here as DER.
 */
#include "invoicekey/card_session.h"

#include <cstring>

#include "card/app_result.h"
#include "invoicekey/key_result.h"

namespace {

const unsigned char szHead[] = {0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00};
const unsigned char szTail[] = {0x02, 0x03, 0x01, 0x00, 0x01};
// 7 bytes of head, 128 of modulus and 5 of tail make 140. The lengths inside szHead are constants,
// so another modulus size needs a new head as well.
static_assert(sizeof(szHead) + sizeof(PublicKeyBlob::modulus) + sizeof(szTail) ==
                  CSmartCardSession::kPublicKeyDerSize,
              "public key frame");

// The words of ConInfo that the validity test reads, by their offsets in the record.
constexpr std::size_t kInUseOffset = 0;
constexpr std::size_t kKeySpec2Offset = 112;
constexpr std::size_t kCertSpec2Offset = 116;

// Copying the bytes avoids alignment and aliasing trouble. The offset is not checked, so all four
// bytes must lie within ConInfo.
std::int32_t WordAt(const ConInfo& info, std::size_t offset) {
    std::int32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&info) + offset, sizeof word);
    return word;
}

}  // namespace

CSmartCardSession::CSmartCardSession(int handle) : handle(handle) {
    context.Attach(handle);
}

// Copying is deleted in the class, so one Attach is matched by one Detach.
CSmartCardSession::~CSmartCardSession() {
    context.Detach(handle);
}

int CSmartCardSession::VerifyPin(const char* pin, int len) {
    // The context needs somewhere to put the remaining tries; the number is dropped and callers
    // see only the return code.
    int nRetryTimes = 0;
    return context.VerifyPin(handle, pin, len, kPinRef, &nRetryTimes);
}

int CSmartCardSession::ChangePin(const char* oldPin, int oldLen, const char* newPin, int newLen) {
    int nRetryTimes = 0;
    return context.ChangePin(handle, oldPin, oldLen, newPin, newLen, kPinRef, &nRetryTimes);
}

int CSmartCardSession::CheckKeyContainer() {
    ConInfo aConInfo{};
    const int rc = context.GetContainerInfo(handle, kContainer, &aConInfo);
    if (rc != 0) return rc;
    // Each word must be exactly 1; any other value, even non-zero, makes the container invalid. A
    // failed read returns the card's own code instead.
    const bool valid = WordAt(aConInfo, kInUseOffset) == 1 &&
                       WordAt(aConInfo, kKeySpec2Offset) == 1 &&
                       WordAt(aConInfo, kCertSpec2Offset) == 1;
    return valid ? keyresult::kOk : keyresult::kContainerInvalid;
}

int CSmartCardSession::Sign(const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    const int rc = CheckKeyContainer();
    if (rc != 0) return rc;
    return context.Sign(handle, kContainer, kHashType, kKeySpec, in, inLen, out, outLen);
}

int CSmartCardSession::GetCertSerial(char* out, int* len) {
    const int rc = CheckKeyContainer();
    if (rc != 0) return rc;
    return context.GetCertSerial(handle, kContainer, kKeySpec, out, len);
}

int CSmartCardSession::ReadCertificate(unsigned char* buf, int* len) {
    return context.ReadCertificate(handle, kContainer, kKeySpec, buf, len);
}

int CSmartCardSession::GenRandom(unsigned char* buf, int len) {
    return context.GenRandom(handle, buf, len);
}

int CSmartCardSession::GetPublicKey(unsigned char* out, int* len) {
    if (!out || !len) return appresult::kBadArgument;
    // A caller can ask for the size by passing *len = 0: it gets 140 back with kBufferTooSmall.
    // Even then out must not be null.
    if (*len < kPublicKeyDerSize) {
        *len = kPublicKeyDerSize;
        return appresult::kBufferTooSmall;
    }
    PublicKeyBlob key{};
    const int rc = context.ExportPublicKey(handle, kContainer, kKeySpec, &key);
    if (rc != 0) return rc;
    // Nothing is written to out until the export has succeeded. The exponent comes from szTail,
    // not from the exported blob.
    std::memcpy(out, szHead, sizeof szHead);
    std::memcpy(out + sizeof szHead, key.modulus, sizeof key.modulus);
    std::memcpy(out + sizeof szHead + sizeof key.modulus, szTail, sizeof szTail);
    *len = kPublicKeyDerSize;
    return 0;
}

int CSmartCardSession::GetCardSerial(unsigned char* out, int* len) {
    return context.GetCardSerial(handle, out, len);
}
