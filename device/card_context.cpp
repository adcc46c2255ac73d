// The card library's transport in the query library, and the card context that keeps the card
// objects. They share one object file so that the card library, which only the context reaches,
// always finds its transport linked in with it.
#include "device/card_context.h"

#include <cstdint>

#include "card/app_result.h"
#include "card/card_factory.h"
#include "card/card_transport.h"
#include "crypto/pin_hasher.h"
#include "crypto/wipe.h"
#include "device/ukey_device.h"
#include "device/ukey_result.h"

namespace {

constexpr unsigned short kStatusOk = 0x9000;
// The SDK's reset request; its reply is the answer to reset.
const unsigned char szCMD[] = {0x20, 0x00};

// Resets the card into atr; *len is the capacity in and the length out (kept on failure).
int ResetInto(int handle, unsigned char* atr, unsigned* len) {
    // Works on a copy so that a failed reset leaves the caller's length unchanged.
    unsigned n = *len;
    unsigned short status = 0;
    const int rc =
        UKeyTransmitApdu(UKeyHandleFrom32(handle), szCMD, sizeof(szCMD), atr, &n, &status);
    // The transport's code is checked first, since status means something only after a completed
    // exchange.
    if (rc != 0) return rc;
    if (status != kStatusOk) return UKEY_ERR_RESET_STATUS;
    *len = n;
    return 0;
}

// The first 8 of the 20 SHA-1 bytes, well within what HashPin accepts.
constexpr std::uint32_t kPinKeySize = 8;

// The PIN key of a PIN text, zeroed when it goes out of scope.
class CPinKey {
public:
    CPinKey() : key{} {}
    ~CPinKey() { SecureWipe(key, sizeof(key)); }
    // Copying is ruled out so that no second copy of the key exists outside this object's control.
    CPinKey(const CPinKey&) = delete;
    CPinKey& operator=(const CPinKey&) = delete;

    // The hasher's code when it refuses the PIN: nothing must then reach the card.
    int Hash(const char* pin, int pinLen) {
        // Checked before the cast below, which would turn -1 into 4294967295 bytes to read.
        if (pinLen < 0) return appresult::kBadArgument;
        return CPinHasher::GetInstance()->HashPin(reinterpret_cast<const std::uint8_t*>(pin),
                                                  static_cast<std::uint32_t>(pinLen), key,
                                                  kPinKeySize);
    }
    const unsigned char* Bytes() const { return key; }
    int Size() const { return static_cast<int>(kPinKeySize); }

private:
    // Filled by Hash alone; until that succeeds it holds zeros, so callers must check the code
    // before using Bytes.
    unsigned char key[kPinKeySize];
};

}  // namespace

int PLATFORM_STDCALL ResetCard(int handle, unsigned char* atr, unsigned* atrLen) {
    // ResetInto reads the capacity through this pointer at once, so null has to be refused here.
    if (!atrLen) return UKEY_ERR_NULL_ARGUMENT;
    return ResetInto(handle, atr, atrLen);
}

// The result has two meanings: a transport or argument error code, or the card's status word once
// the exchange has worked. Success is therefore 0x9000 and not 0, unlike ResetCard.
int PLATFORM_STDCALL TransmitToCard(int handle, const unsigned char* cmd, int cmdLen,
                                    unsigned char* resp, unsigned* respLen) {
    if (!respLen) return UKEY_ERR_NULL_ARGUMENT;
    // Capacity in, length out; the caller's value changes only when the exchange succeeds,
    // whatever status word the card then gave.
    unsigned n = *respLen;
    unsigned short status = 0;
    const int rc = UKeyTransmitApdu(UKeyHandleFrom32(handle), cmd, cmdLen, resp, &n, &status);
    if (rc != 0) return rc;
    *respLen = n;
    // Error status words are returned unchanged too, so the caller can tell the card's reasons
    // apart.
    return status;
}

int PLATFORM_STDCALL ResetCardToRecord(int handle, AtrRecord* record) {
    if (!record) return UKEY_ERR_NULL_ARGUMENT;
    // The capacity is the record's own array, which bounds what the reset may write.
    unsigned n = sizeof(record->atr);
    const int rc = ResetInto(handle, record->atr, &n);
    if (rc != 0) return rc;
    // The record stores the length in one byte. Length and flag are set after success only, but
    // atr itself is handed to the transport directly.
    record->atrLen = static_cast<std::uint8_t>(n);
    record->atrFlag = 0;
    return 0;
}

int PLATFORM_STDCALL GetReaderType(int handle, int* type) {
    // The registry writes *type only for a registered handle.
    return UKeyGetReaderType(UKeyHandleFrom32(handle), type);
}

// The list receives a plain pointer to the null card while nullCard keeps ownership. Members are
// initialised in declaration order, so nullCard has to be declared before cards.
CSmartCardContext::CSmartCardContext()
    : nullCard(CSmartCardFactory::Instance().CreateNullCard()), cards(nullCard.get()) {}

CSmartCardContext::~CSmartCardContext() = default;

// Common path of the methods that need nothing but the card object: look up the handle, then call
// the given member function on it. Params come from the member pointer and Args from the call, so
// the two lists may differ in type as long as the arguments convert.
template <typename... Params, typename... Args>
int CSmartCardContext::Forward(int handle, int (IAbstractCSPSmartCard::*operation)(Params...),
                               Args... args) {
    // Checked before Find so that an unknown handle gets the distinct code kNoCard.
    if (!cards.Exists(handle)) return appresult::kNoCard;
    return (cards.Find(handle)->*operation)(args...);
}

// Creates the card object for a handle and gives it to the list. The new object is made before the
// old one is removed, so a failed creation leaves an earlier attachment in place.
int CSmartCardContext::Attach(int handle) {
    IAbstractCSPSmartCard* card = CSmartCardFactory::Instance().CreateCard(handle);
    // The factory made no card object: the probe failed or named no known application.
    if (!card) return appresult::kNoMemory;
    // A second attach replaces the first card object instead of leaking it.
    if (cards.Exists(card->GetHandle())) cards.Remove(card->GetHandle());
    // The earlier entry is already gone at this point, so if Add refuses the new card the handle
    // ends up with none.
    const int rc = cards.Add(card);
    // A refused card is still owned here and must be deleted; an accepted one must not be, because
    // the list now refers to it.
    if (rc != elementlist::kOk) delete card;
    return rc;
}

// After this the handle gives kNoCard until it is attached again.
int CSmartCardContext::Detach(int handle) {
    if (!cards.Exists(handle)) return appresult::kNoCard;
    return cards.Remove(handle);
}

// Does not use Forward because the PIN text must first be turned into a key. With an unknown
// handle the PIN is not even hashed.
int CSmartCardContext::VerifyPin(int handle, const char* pin, int pinLen, int pinRef,
                                 int* retries) {
    if (!cards.Exists(handle)) return appresult::kNoCard;
    CPinKey szTruePin;
    const int rc = szTruePin.Hash(pin, pinLen);
    if (rc != 0) return rc;
    // szTruePin lives until this call has returned, so the card object can read the key through
    // the pointer; the destructor then clears it.
    return cards.Find(handle)->VerifyPin(pinRef, szTruePin.Bytes(), szTruePin.Size(), retries);
}

// Both keys are derived before the card is touched, so a new PIN that cannot be hashed does not
// cost an attempt with the old one.
int CSmartCardContext::ChangePin(int handle, const char* oldPin, int oldLen, const char* newPin,
                                 int newLen, int pinRef, int* retries) {
    if (!cards.Exists(handle)) return appresult::kNoCard;
    CPinKey szTrueOldPin;
    CPinKey szTrueNewPin;
    int rc = szTrueOldPin.Hash(oldPin, oldLen);
    // Skipped after a failure, so the first error code is the one returned.
    if (rc == 0) rc = szTrueNewPin.Hash(newPin, newLen);
    if (rc != 0) return rc;
    return cards.Find(handle)->ChangePin(pinRef, szTrueOldPin.Bytes(), szTrueOldPin.Size(),
                                         szTrueNewPin.Bytes(), szTrueNewPin.Size(), retries);
}

// From here on the methods add only the handle lookup. Results and length rules are those of the
// card object, and with kNoCard the output arguments stay unwritten.
int CSmartCardContext::GenRandom(int handle, unsigned char* buf, int len) {
    return Forward(handle, &IAbstractCSPSmartCard::GenRandom, buf, len);
}

// len points to an unsigned here and to an int in GetCardSerial; Forward takes the types from the
// member pointer, so one template serves both.
int CSmartCardContext::GetATR(int handle, unsigned char* buf, unsigned* len) {
    return Forward(handle, &IAbstractCSPSmartCard::GetATR, buf, len);
}

int CSmartCardContext::ExportPublicKey(int handle, int container, int keySpec, PublicKeyBlob* out) {
    return Forward(handle, &IAbstractCSPSmartCard::ExportPublicKey, container, keySpec, out);
}

int CSmartCardContext::GetContainerInfo(int handle, int container, ConInfo* out) {
    return Forward(handle, &IAbstractCSPSmartCard::GetContainerInfo, container, out);
}

// Forward uses up the handle; the other arguments must keep the order of the card method, since
// swapped ints such as encoding and keySpec would still compile.
int CSmartCardContext::Sign(int handle, int container, int encoding, int keySpec,
                            const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    return Forward(handle, &IAbstractCSPSmartCard::Sign, container, encoding, keySpec, in, inLen,
                   out, outLen);
}

int CSmartCardContext::OpenContainer(int handle, const char* name, int* number) {
    return Forward(handle, &IAbstractCSPSmartCard::OpenContainer, name, number);
}

int CSmartCardContext::ContainerNoOperation(int handle, int* number) {
    return Forward(handle, &IAbstractCSPSmartCard::ContainerNoOperation, number);
}

int CSmartCardContext::EnumContainers(int handle, char* buf, int* len) {
    return Forward(handle, &IAbstractCSPSmartCard::EnumContainers, buf, len);
}

int CSmartCardContext::ReadCertificate(int handle, int container, int keySpec, unsigned char* buf,
                                       int* len) {
    return Forward(handle, &IAbstractCSPSmartCard::ReadCertificate, container, keySpec, buf, len);
}

int CSmartCardContext::GetCardInfo(int handle, CardInfo* out) {
    return Forward(handle, &IAbstractCSPSmartCard::GetCardInfo, out);
}

// The answer arrives through exists, so the return code has to be checked before it is read.
int CSmartCardContext::ContainerExists(int handle, const char* name, int* exists) {
    return Forward(handle, &IAbstractCSPSmartCard::ContainerExists, name, exists);
}

int CSmartCardContext::AllContainersNamed(int handle, int* result) {
    return Forward(handle, &IAbstractCSPSmartCard::AllContainersNamed, result);
}

// container and keySpec are both ints as well, so their order matters here too.
int CSmartCardContext::GetCertSerial(int handle, int container, int keySpec, char* out, int* len) {
    return Forward(handle, &IAbstractCSPSmartCard::GetCertSerial, container, keySpec, out, len);
}

int CSmartCardContext::GetCardSerial(int handle, unsigned char* out, int* len) {
    return Forward(handle, &IAbstractCSPSmartCard::GetCardSerial, out, len);
}
