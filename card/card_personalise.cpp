#include <cstring>

#include "card/app_result.h"
#include "card/card_app.h"
#include "card/smart_card.h"

namespace {

constexpr int kStatusOk = 0x9000;
// The label file holds 128 bytes: the 2-byte length, the label and its NUL.
constexpr std::size_t kMaxLabel = 125;

bool PinKeyLengthsOk(int adminKeyLen, int userKeyLen) {
    return adminKeyLen == 8 && userKeyLen == 8;
}

}  // namespace

int CAbstractICAPP::PrepareForFormat() {
    unsigned char state = 0;
    const int rc = GetCardState(&state);
    if (rc != 0) return rc;
    switch (state) {
        case 0:
            return appresult::kStateZero;
        case 1:
        case 4:
            return 0;
        case 8:
            return appresult::kStateEight;
        default:
            return appresult::kStateUnsupported;
    }
}

int CAbstractICAPP::EnsureState() {
    KeyUse use(this);
    int rc = BeginKeyUse();
    if (rc != 0) return rc;
    unsigned char state = 0;
    rc = GetCardState(&state);
    if (rc != 0) return rc;
    switch (state) {
        case 0:
            return appresult::kStateZero;
        case 1:
            return 0;
        case 4:
            return Reinitialise();
        case 8:
            return appresult::kStateEight;
        default:
            return appresult::kTransferKeyFailed;
    }
}

int CAbstractICAPP::Reinitialise() {
    int rc = SelectMF();
    if (rc != 0) return rc;
    rc = DeriveCardKeys();
    if (rc != 0) return rc;
    rc = channel->ExternalAuthenticate(MainMFKey, 1);
    ClearCardKeys();
    if (rc != 0) return rc;
    if (channel->SendHexApduNoResp("8032000000", nullptr, 0) != kStatusOk)
        return appresult::kEraseFailed;
    ResetCard();
    return 0;
}

int CAbstractICAPP::SetLabel(const char* label) {
    if (!label || !*label || std::strlen(label) > kMaxLabel) return appresult::kBadArgument;
    KeyUse use(this);
    int rc = BeginKeyUse();
    if (rc != 0) return rc;
    rc = PrepareForFormat();
    if (rc != 0) return rc;
    rc = CreateFileSystem();
    if (rc != 0) return rc;
    return WriteFile(0x3FFE, reinterpret_cast<const unsigned char*>(label),
                     static_cast<int>(std::strlen(label) + 1));
}

int CAbstractICAPP::Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                           const unsigned char* userKey, int userKeyLen, int userRetries) {
    if (!adminKey || !userKey || !PinKeyLengthsOk(adminKeyLen, userKeyLen))
        return appresult::kBadArgument;
    KeyUse use(this);
    int rc = BeginKeyUse();
    if (rc != 0) return rc;
    rc = DeriveCardKeys();
    if (rc != 0) return rc;
    if (ResetCard() != 0 || channel->ExternalAuthenticate(MainTransferKey, 0) != 0 ||
        channel->ExternalAuthenticate(MainMFKey, 1) != 0)
        return appresult::kFormatAuthFailed;
    SecretBytes<20> transport;
    unsigned int transportLen = sizeof transport.bytes;
    rc = DeriveTransportKey(transport.bytes, &transportLen);
    if (rc != 0) return rc;
    rc = WriteKeys(adminKey, adminKeyLen, adminRetries, userKey, userKeyLen, userRetries,
                   transport.bytes, 8);
    if (rc != 0) return rc;
    ClearCardKeys();
    rc = SendEndCommand();
    if (rc != 0) return rc;
    return ResetCard();
}
