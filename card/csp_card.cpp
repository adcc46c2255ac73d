#include "card/csp_card.h"

#include <cstring>
#include <memory>
#include <new>

#include "card/app_result.h"
#include "card/atr_struct.h"
#include "card/card_transport.h"
#include "card/csp_app.h"
#include "card_variant.h"

namespace {

// The room a caller gives each container name in an enumeration: a name of at most 99
// characters and its NUL.
constexpr unsigned kNameRoom = 100;

}  // namespace

CCSPSmartCard::CCSPSmartCard(ICSPICApp* app) : containers(&nullContainer), app(app) {}

CCSPSmartCard::~CCSPSmartCard() = default;

int CCSPSmartCard::LoadContainers() {
    if (containers.GetCount() != 0) containers.RemoveAll();
    for (unsigned int i = 0; i < app->GetContainerCount(); ++i) {
        const int rc = LoadContainer(i);
        if (rc != 0) {
            containers.RemoveAll();
            return rc;
        }
    }
    return 0;
}

int CCSPSmartCard::LoadContainer(unsigned int index) {
    std::unique_ptr<IAbstractKeyContainer> container(
        CKeyContainerFactory::Instance().Create(app.get(), index));
    if (!container) return appresult::kNoContainer;
    int rc = container->Load();
    if (rc != 0) return rc;
    rc = containers.Add(container.get());
    if (rc != 0) return rc;
    container.release();
    return 0;
}

// Every container operation runs on a container list read from the card afresh.
template <class Operation>
int CCSPSmartCard::WithContainer(int container, Operation operation) {
    const int rc = LoadContainers();
    return rc != 0 ? rc : operation(containers.Get(static_cast<unsigned int>(container)));
}

int CCSPSmartCard::ReadCertificate(int container, int keySpec, unsigned char* buf, int* len) {
    return WithContainer(
        container, [&](IAbstractKeyContainer* c) { return c->ReadCertificate(keySpec, buf, len); });
}

int CCSPSmartCard::WriteCertificate(int container, int keySpec, const unsigned char* cert,
                                    int len) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) {
        return c->WriteCertificate(keySpec, cert, len);
    });
}

int CCSPSmartCard::ClearKeyFlag(int container, int keySpec) {
    return WithContainer(container,
                         [&](IAbstractKeyContainer* c) { return c->ClearKeyFlag(keySpec); });
}

int CCSPSmartCard::ImportPrivateKey(int container, int keySpec, const PrivateKeyBlob* key) {
    return WithContainer(
        container, [&](IAbstractKeyContainer* c) { return c->ImportPrivateKey(keySpec, key); });
}

int CCSPSmartCard::ImportPublicKey(int container, int keySpec, const PublicKeyBlob* key) {
    return WithContainer(
        container, [&](IAbstractKeyContainer* c) { return c->ImportPublicKey(keySpec, key); });
}

int CCSPSmartCard::VerifySignature(int container, int hashType, int keySpec,
                                   const unsigned char* digest, int digestLen,
                                   const unsigned char* sig, int sigLen) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) {
        return c->VerifySignature(hashType, keySpec, digest, digestLen, sig, sigLen);
    });
}

int CCSPSmartCard::Sign(int container, int hashType, int keySpec, const unsigned char* digest,
                        int digestLen, unsigned char* out, int* outLen) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) {
        return c->Sign(hashType, keySpec, digest, digestLen, out, outLen);
    });
}

int CCSPSmartCard::PrivateKeyDecrypt(int container, int keySpec, const unsigned char* in, int inLen,
                                     unsigned char* out, int* outLen) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) {
        return c->PrivateKeyDecrypt(keySpec, in, inLen, out, outLen);
    });
}

int CCSPSmartCard::PublicKeyEncrypt(int container, int keySpec, const unsigned char* in, int inLen,
                                    unsigned char* out, int* outLen) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) {
        return c->PublicKeyEncrypt(keySpec, in, inLen, out, outLen);
    });
}

int CCSPSmartCard::ExportPublicKey(int container, int keySpec, PublicKeyBlob* out) {
    return WithContainer(
        container, [&](IAbstractKeyContainer* c) { return c->ExportPublicKey(keySpec, out); });
}

int CCSPSmartCard::GenerateKeyPair(int container, int keySpec) {
    return WithContainer(container,
                         [&](IAbstractKeyContainer* c) { return c->GenerateKeyPair(keySpec); });
}

int CCSPSmartCard::ClearContainer(int container) {
    return WithContainer(container, [&](IAbstractKeyContainer* c) { return c->Clear(); });
}

int CCSPSmartCard::GetContainerInfo(int container, ConInfo* out) {
    return WithContainer(container,
                         [&](IAbstractKeyContainer* c) { return c->GetContainerInfo(out); });
}

int CCSPSmartCard::ContainerNoOperation(int* container) {
    if (!container) return appresult::kBadArgument;
    return WithContainer(*container, [&](IAbstractKeyContainer* c) { return c->NoOperation(); });
}

int CCSPSmartCard::GetCertSerial(int containerNo, int keySpec, char* out, int* len) {
    return WithContainer(
        containerNo, [&](IAbstractKeyContainer* c) { return c->GetCertSerial(keySpec, out, len); });
}

int CCSPSmartCard::EnumContainers(char* buf, int* len) {
    if (!buf || !len) return appresult::kBadArgument;
    const int rc = LoadContainers();
    if (rc != 0) return rc;
    int needed = 0;
    for (IAbstractKeyContainer* c = containers.GetFirst(); c; c = containers.GetNext())
        needed += static_cast<int>(std::strlen(c->GetName()) + 1);
    // Names come from the card: never write past what the caller gave.
    if (needed > *len) {
        *len = needed;
        return appresult::kBufferTooSmall;
    }
    char* at = buf;
    for (IAbstractKeyContainer* c = containers.GetFirst(); c; c = containers.GetNext()) {
        const std::size_t n = std::strlen(c->GetName()) + 1;
        std::memcpy(at, c->GetName(), n);
        at += n;
    }
    *len = needed;
    return 0;
}

int CCSPSmartCard::EnumerateNames(std::unique_ptr<char[]>* names, int* len) {
    const int room = static_cast<int>(kNameRoom * app->GetContainerCount());
    names->reset(new (std::nothrow) char[static_cast<std::size_t>(room) + 1]());
    if (!*names) return appresult::kNoMemory;
    *len = room;
    return EnumContainers(names->get(), len);
}

int CCSPSmartCard::ContainerExists(const char* name, int* exists) {
    if (!name || !exists) return appresult::kBadArgument;
    std::unique_ptr<char[]> names;
    int len = 0;
    const int rc = EnumerateNames(&names, &len);
    if (rc != 0) return rc;
    // Whole entries only: "B" is not the container "AB".
    *exists = 0;
    for (int at = 0; at < len; at += static_cast<int>(std::strlen(names.get() + at)) + 1) {
        if (std::strcmp(names.get() + at, name) == 0) *exists = 1;
    }
    return 0;
}

int CCSPSmartCard::FindContainer(const char* name, int* container) {
    for (IAbstractKeyContainer* c = containers.GetFirst(); c; c = containers.GetNext()) {
        if (std::strcmp(c->GetName(), name) == 0) {
            *container = static_cast<int>(c->GetNumber());
            return 0;
        }
    }
    return appresult::kNoContainer;
}

int CCSPSmartCard::ClaimFreeContainer(const char* name, int* container) {
    for (IAbstractKeyContainer* c = containers.GetFirst(); c; c = containers.GetNext()) {
        if (c->GetName()[0] == '\0') {
            const int rc = c->SetName(name);
            if (rc != 0) return rc;
            *container = static_cast<int>(c->GetNumber());
            return 0;
        }
    }
    return appresult::kNoContainer;
}

int CCSPSmartCard::OpenContainer(const char* name, int* container) {
    if (!name || !container) return appresult::kBadArgument;
    int exists = 0;
    const int rc = ContainerExists(name, &exists);
    if (rc != 0) return rc;
    return exists ? FindContainer(name, container) : ClaimFreeContainer(name, container);
}

int CCSPSmartCard::AllContainersNamed(int* result) {
    if (!result) return appresult::kBadArgument;
    std::unique_ptr<char[]> names;
    int len = 0;
    const int rc = EnumerateNames(&names, &len);
    if (rc != 0) return rc;
    bool named = len > 0 && names[0] != '\0';
    for (int i = 1; named && i < len; ++i) named = !(names[i] == '\0' && names[i - 1] == '\0');
    *result = named ? 1 : 0;
    return 0;
}

int CCSPSmartCard::ResetContainerRecords() {
    if (containers.GetCount() != 0) {
        IAbstractKeyContainer* c = containers.GetFirst();
        for (unsigned int i = 0; c && i < app->GetContainerCount(); ++i, c = containers.GetNext()) {
            const int rc = c->Clear();
            if (rc != 0) return rc;
        }
        return 0;
    }
    for (unsigned int i = 0; i < app->GetContainerCount(); ++i) {
        std::unique_ptr<IAbstractKeyContainer> c(
            CKeyContainerFactory::Instance().Create(app.get(), i));
        if (!c) return appresult::kNoContainer;
        const int rc = c->Clear();
        if (rc != 0) return rc;
    }
    return 0;
}

int CCSPSmartCard::SetLabel(const char* label) {
    const int rc = app->SetLabel(label);
    return rc == 0 ? ResetContainerRecords() : rc;
}

int CCSPSmartCard::GetCardInfo(CardInfo* info) {
    if (!info) return appresult::kBadArgument;
    ATRStruct fresh;
    ATRStruct* atr = app->GetATRStruct();
    int rc = 0;
    if constexpr (card_variant::kCardReadsAtrAfresh) {
        unsigned char raw[50] = {};
        unsigned int rawLen = sizeof raw;
        rc = app->GetATR(raw, &rawLen);
        if (rc != 0) return rc;
        fresh.SetModel(app->GetModel());
        rc = fresh.Parse(raw, rawLen);
        if (rc != 0) return rc;
        atr = &fresh;
    }
    info->serialLen = sizeof info->serial;
    rc = atr->GetSerial(info->serial, &info->serialLen);
    if (rc != 0) return rc;
    unsigned char history[20] = {};
    int historyLen = sizeof history;
    rc = atr->GetHistoryBytes(history, &historyLen);
    if (rc != 0) return rc;
    const unsigned h = history[11];
    info->version = static_cast<std::uint16_t>((h >> 6) << 8 | ((h >> 4) & 3));
    int readerType = 0;
    rc = GetReaderType(app->GetHandle(), &readerType);
    if (rc != 0) return rc;
    info->readerType = readerType;
    info->version2 = 0x0100;
    unsigned char state = 0;
    rc = app->GetCardState(&state);
    if (rc != 0) return rc;
    info->state = state;
    if (state != 4) return 0;
    info->labelLen = sizeof info->label;
    return app->ReadFile(0x3FFE, reinterpret_cast<unsigned char*>(info->label), &info->labelLen);
}

int CCSPSmartCard::GetCardSerial(unsigned char* out, int* len) {
    if (!len) return appresult::kBadArgument;
    unsigned int n = *len > 0 ? static_cast<unsigned int>(*len) : 0;
    const int rc = app->GetCardSerial(out, &n);
    if (rc == 0 || rc == appresult::kBufferTooSmall) *len = static_cast<int>(n);
    return rc;
}

int CCSPSmartCard::Format(const unsigned char* adminKey, int adminKeyLen, int adminRetries,
                          const unsigned char* userKey, int userKeyLen, int userRetries) {
    return app->Format(adminKey, adminKeyLen, adminRetries, userKey, userKeyLen, userRetries);
}

int CCSPSmartCard::GenRandom(unsigned char* buf, int len) {
    return app->GenRandom(buf, len);
}

int CCSPSmartCard::UnblockPin(int pinRef, const unsigned char* adminKey, int adminKeyLen,
                              const unsigned char* newKey, int newKeyLen, int* retries) {
    return app->UnblockPin(pinRef, adminKey, adminKeyLen, newKey, newKeyLen, retries);
}

int CCSPSmartCard::ChangePin(int pinRef, const unsigned char* oldKey, int oldLen,
                             const unsigned char* newKey, int newLen, int* retries) {
    return app->ChangePin(pinRef, oldKey, oldLen, newKey, newLen, retries);
}

int CCSPSmartCard::VerifyPin(int pinRef, const unsigned char* key, int keyLen, int* retries) {
    return app->VerifyPin(pinRef, key, keyLen, retries);
}

int CCSPSmartCard::EnsureState() {
    return app->EnsureState();
}

int CCSPSmartCard::GetATR(unsigned char* buf, unsigned int* len) {
    return app->GetATR(buf, len);
}

int CCSPSmartCard::DualBlockCommand1(const unsigned char* block1, unsigned char* resp,
                                     const unsigned char* block2) {
    return app->DualBlockCommand1(block1, resp, block2);
}

int CCSPSmartCard::DualBlockCommand0(const unsigned char* block1, unsigned char* resp,
                                     const unsigned char* block2) {
    return app->DualBlockCommand0(block1, resp, block2);
}

int CCSPSmartCard::GetHandle() {
    return app->GetHandle();
}

namespace {
constexpr int kNoCard = appresult::kNoCard;
}

int CNullCSPSmartCard::AllContainersNamed(int* result) {
    if (result) *result = 0;
    return 0;
}
int CNullCSPSmartCard::ReadCertificate(int, int, unsigned char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::WriteCertificate(int, int, const unsigned char*, int) {
    return kNoCard;
}
int CNullCSPSmartCard::ClearKeyFlag(int, int) {
    return kNoCard;
}
int CNullCSPSmartCard::ImportPrivateKey(int, int, const PrivateKeyBlob*) {
    return kNoCard;
}
int CNullCSPSmartCard::ImportPublicKey(int, int, const PublicKeyBlob*) {
    return kNoCard;
}
int CNullCSPSmartCard::VerifySignature(int, int, int, const unsigned char*, int,
                                       const unsigned char*, int) {
    return kNoCard;
}
int CNullCSPSmartCard::Sign(int, int, int, const unsigned char*, int, unsigned char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::PrivateKeyDecrypt(int, int, const unsigned char*, int, unsigned char*,
                                         int*) {
    return kNoCard;
}
int CNullCSPSmartCard::PublicKeyEncrypt(int, int, const unsigned char*, int, unsigned char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::ExportPublicKey(int, int, PublicKeyBlob*) {
    return kNoCard;
}
int CNullCSPSmartCard::GenerateKeyPair(int, int) {
    return kNoCard;
}
int CNullCSPSmartCard::ClearContainer(int) {
    return kNoCard;
}
int CNullCSPSmartCard::GetContainerInfo(int, ConInfo*) {
    return kNoCard;
}
int CNullCSPSmartCard::ContainerNoOperation(int*) {
    return kNoCard;
}
int CNullCSPSmartCard::OpenContainer(const char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::EnumContainers(char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::Format(const unsigned char*, int, int, const unsigned char*, int, int) {
    return kNoCard;
}
int CNullCSPSmartCard::GenRandom(unsigned char*, int) {
    return kNoCard;
}
int CNullCSPSmartCard::UnblockPin(int, const unsigned char*, int, const unsigned char*, int, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::ChangePin(int, const unsigned char*, int, const unsigned char*, int, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::VerifyPin(int, const unsigned char*, int, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::SetLabel(const char*) {
    return kNoCard;
}
int CNullCSPSmartCard::EnsureState() {
    return kNoCard;
}
int CNullCSPSmartCard::GetATR(unsigned char*, unsigned int*) {
    return kNoCard;
}
int CNullCSPSmartCard::DualBlockCommand1(const unsigned char*, unsigned char*,
                                         const unsigned char*) {
    return kNoCard;
}
int CNullCSPSmartCard::DualBlockCommand0(const unsigned char*, unsigned char*,
                                         const unsigned char*) {
    return kNoCard;
}
int CNullCSPSmartCard::GetHandle() {
    return 0;
}
int CNullCSPSmartCard::GetCardInfo(CardInfo*) {
    return kNoCard;
}
int CNullCSPSmartCard::ContainerExists(const char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::GetCertSerial(int, int, char*, int*) {
    return kNoCard;
}
int CNullCSPSmartCard::GetCardSerial(unsigned char*, int*) {
    return kNoCard;
}
