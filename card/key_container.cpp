#include "card/key_container.h"

#include <cstring>
#include <new>
#include <string>

#include "card/app_result.h"
#include "card/csp_app.h"
#include "crypto/alg_codes.h"
#include "crypto/compress.h"
#include "platform/certificate.h"

namespace {

constexpr unsigned kInfoFileSize = 256;
constexpr unsigned kInfoRecordSize = sizeof(ConInfo) + 2 * CICCKeyContainer::kSerialTextSize;
constexpr unsigned kCertFileSize = 1536;
// The compressed certificate shares its file with the 2-byte length.
constexpr unsigned kMaxCompressedCert = kCertFileSize - 2;
constexpr std::size_t kMaxName = sizeof(ConInfo::name) - 1;

bool ValidKeySpec(int keySpec) {
    return keySpec == 1 || keySpec == 2;
}

}  // namespace

CICCKeyContainer::CICCKeyContainer(ICSPICApp* app, unsigned int index, IDataCompress* compressor)
    : compressor(compressor), number(index + 1), app(app), fileInfo(app->GetKeyConFileInfo(index)) {
    std::memset(&info, 0, sizeof info);
    std::memset(certSerials, 0, sizeof certSerials);
}

CICCKeyContainer::~CICCKeyContainer() = default;

std::int32_t* CICCKeyContainer::KeyFlag(int keySpec) {
    return keySpec == 1 ? &info.keyFlag1 : &info.keyFlag2;
}

std::int32_t* CICCKeyContainer::CertFlag(int keySpec) {
    return keySpec == 1 ? &info.certFlag1 : &info.certFlag2;
}

char* CICCKeyContainer::CertSerialOf(int keySpec) {
    return certSerials[keySpec == 1 ? 0 : 1];
}

int CICCKeyContainer::Load() {
    unsigned char file[kInfoFileSize] = {};
    int len = sizeof file;
    int rc = app->ReadFile(fileInfo->containerFid, file, &len);
    if (rc != 0) return rc;
    unsigned char record[512] = {};
    std::uint32_t recordLen = sizeof record;
    if (compressor->Decompress(file, static_cast<std::uint32_t>(len), record, &recordLen) != 0)
        return appresult::kDecompressFailed;
    std::memcpy(&info, record, sizeof info);
    info.name[kMaxName] = '\0';
    std::memset(certSerials, 0, sizeof certSerials);
    if (recordLen > sizeof info) {
        std::memcpy(certSerials, record + sizeof info, sizeof certSerials);
        certSerials[0][kSerialTextSize - 1] = '\0';
        certSerials[1][kSerialTextSize - 1] = '\0';
    }
    return 0;
}

int CICCKeyContainer::Save() {
    unsigned char record[kInfoRecordSize];
    std::memcpy(record, &info, sizeof info);
    std::memcpy(record + sizeof info, certSerials, sizeof certSerials);
    unsigned char file[kInfoFileSize];
    std::uint32_t fileLen = sizeof file;
    if (compressor->Compress(record, sizeof record, file, &fileLen) != 0)
        return appresult::kCompressFailed;
    return app->WriteFile(fileInfo->containerFid, file, static_cast<int>(fileLen));
}

int CICCKeyContainer::ReadCertificate(int keySpec, unsigned char* buf, int* len) {
    if (!buf || !len || *len <= 0 || !ValidKeySpec(keySpec)) return appresult::kBadArgument;
    if (*CertFlag(keySpec) != 1) return appresult::kNoCertificate;
    std::unique_ptr<unsigned char[]> file(new (std::nothrow) unsigned char[kCertFileSize]);
    if (!file) return appresult::kNoMemory;
    int fileLen = kCertFileSize;
    const int rc = app->ReadFile(fileInfo->certFid.at(keySpec), file.get(), &fileLen);
    if (rc != 0) return rc;
    std::uint32_t certLen = static_cast<std::uint32_t>(*len);
    if (compressor->Decompress(file.get(), static_cast<std::uint32_t>(fileLen), buf, &certLen) != 0)
        return appresult::kDecompressFailed;
    *len = static_cast<int>(certLen);
    return 0;
}

int CICCKeyContainer::ExtractCertSerial(const unsigned char* cert, int certLen, char* out,
                                        int* outLen) {
    std::string dump;
    if (!platform::DumpCertificateSerial(cert, static_cast<std::size_t>(certLen), &dump))
        return appresult::kBadCertificate;
    std::string digits;
    for (char c : dump)
        if (c != ' ') digits.push_back(c);
    // The dump is least significant byte first; the text is most significant first.
    if (digits.empty() || digits.size() % 2 != 0 ||
        digits.size() > static_cast<std::size_t>(kSerialTextSize - 1))
        return appresult::kBadCertificate;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; i += 2) {
        out[i] = digits[n - 2 - i];
        out[i + 1] = digits[n - 1 - i];
    }
    out[n] = '\0';
    *outLen = static_cast<int>(n);
    return 0;
}

int CICCKeyContainer::WriteCertificate(int keySpec, const unsigned char* cert, int certLen) {
    if (!cert || certLen <= 0 || !ValidKeySpec(keySpec)) return appresult::kBadArgument;
    // Everything is checked before the file is written, so a refused certificate leaves the
    // stored one and its record as they were.
    std::unique_ptr<unsigned char[]> file(new (std::nothrow) unsigned char[kCertFileSize]);
    if (!file) return appresult::kNoMemory;
    std::uint32_t fileLen = kCertFileSize;
    if (compressor->Compress(cert, static_cast<std::uint32_t>(certLen), file.get(), &fileLen) !=
            0 ||
        fileLen > kMaxCompressedCert)
        return appresult::kCompressFailed;
    // Zero-filled: the whole slot is saved with the record.
    char serial[kSerialTextSize] = {};
    int serialLen = 0;
    int rc = ExtractCertSerial(cert, certLen, serial, &serialLen);
    if (rc != 0) return rc;
    rc = app->WriteFile(fileInfo->certFid.at(keySpec), file.get(), static_cast<int>(fileLen));
    if (rc != 0) return rc;
    *CertFlag(keySpec) = 1;
    std::memcpy(CertSerialOf(keySpec), serial, sizeof serial);
    return Save();
}

int CICCKeyContainer::ImportPrivateKey(int keySpec, const PrivateKeyBlob* key) {
    if (!ValidKeySpec(keySpec) || !key) return appresult::kBadArgument;
    const int rc = app->ImportPrivateKey(fileInfo->privKeyId.at(keySpec), key);
    if (rc != 0) return rc;
    *KeyFlag(keySpec) = 1;
    return Save();
}

int CICCKeyContainer::ImportPublicKey(int keySpec, const PublicKeyBlob* key) {
    if (!ValidKeySpec(keySpec) || !key) return appresult::kBadArgument;
    return app->ImportPublicKey(fileInfo->pubKeyId.at(keySpec), key);
}

int CICCKeyContainer::ExportPublicKey(int keySpec, PublicKeyBlob* out) {
    if (!ValidKeySpec(keySpec) || !out) return appresult::kBadArgument;
    return app->ExportPublicKey(fileInfo->pubKeyId.at(keySpec), out);
}

int CICCKeyContainer::VerifySignature(int hashType, int keySpec, const unsigned char* digest,
                                      int digestLen, const unsigned char* sig, int sigLen) {
    if (!ValidKeySpec(keySpec) || !digest || digestLen <= 0 || !sig || sigLen <= 0)
        return appresult::kBadArgument;
    return app->VerifySignature(hashType, fileInfo->pubKeyId.at(keySpec), digest, digestLen, sig,
                                sigLen);
}

int CICCKeyContainer::Sign(int hashType, int keySpec, const unsigned char* digest, int digestLen,
                           unsigned char* out, int* outLen) {
    if (!ValidKeySpec(keySpec) || !digest || digestLen <= 0 || !out || !outLen || *outLen <= 0)
        return appresult::kBadArgument;
    return app->Sign(hashType, fileInfo->privKeyId.at(keySpec), digest, digestLen, out, outLen);
}

int CICCKeyContainer::PrivateKeyDecrypt(int keySpec, const unsigned char* in, int inLen,
                                        unsigned char* out, int* outLen) {
    if (!ValidKeySpec(keySpec) || !in || inLen <= 0 || !out || !outLen || *outLen <= 0)
        return appresult::kBadArgument;
    return app->PrivateKeyDecrypt(fileInfo->privKeyId.at(keySpec), in, inLen, out, outLen);
}

int CICCKeyContainer::PublicKeyEncrypt(int keySpec, const unsigned char* in, int inLen,
                                       unsigned char* out, int* outLen) {
    if (!ValidKeySpec(keySpec) || !in || inLen <= 0 || !out || !outLen || *outLen <= 0)
        return appresult::kBadArgument;
    return app->PublicKeyEncrypt(fileInfo->pubKeyId.at(keySpec), in, inLen, out, outLen);
}

int CICCKeyContainer::GenerateKeyPair(int keySpec) {
    if (!ValidKeySpec(keySpec)) return appresult::kBadArgument;
    if (app->GenerateKeyPair(fileInfo->pubKeyId.at(keySpec), fileInfo->privKeyId.at(keySpec)) != 0)
        return appresult::kBadArgument;
    *KeyFlag(keySpec) = 1;
    return Save();
}

int CICCKeyContainer::SetName(const char* name) {
    if (!name || std::strlen(name) > kMaxName) return appresult::kBadArgument;
    std::memset(info.name, 0, sizeof info.name);
    std::memcpy(info.name, name, std::strlen(name));
    info.inUse = 1;
    return Save();
}

const char* CICCKeyContainer::GetName() {
    return info.name;
}

int CICCKeyContainer::ClearKeyFlag(int keySpec) {
    if (!ValidKeySpec(keySpec)) return appresult::kBadArgument;
    *KeyFlag(keySpec) = 0;
    return Save();
}

int CICCKeyContainer::Clear() {
    std::memset(&info, 0, sizeof info);
    std::memset(certSerials, 0, sizeof certSerials);
    return Save();
}

int CICCKeyContainer::GetContainerInfo(ConInfo* out) {
    if (!out) return appresult::kBadArgument;
    std::memcpy(out, &info, sizeof info);
    return 0;
}

int CICCKeyContainer::GetCertSerial(int keySpec, char* out, int* len) {
    if (!len || !ValidKeySpec(keySpec)) return appresult::kBadArgument;
    const char* text = CertSerialOf(keySpec);
    const int t = static_cast<int>(std::strlen(text));
    if (!out) {
        *len = t;
        return 0;
    }
    if (*len < t) {
        *len = t;
        return appresult::kBufferTooSmall;
    }
    std::memcpy(out, text, static_cast<std::size_t>(t));
    *len = t;
    return 0;
}

unsigned int CICCKeyContainer::GetNumber() {
    return number;
}

int CICCKeyContainer::NoOperation() {
    return 0;
}

namespace {
constexpr int kNone = appresult::kNoSuchContainer;
}

int CNullKeyContainer::ReadCertificate(int, unsigned char*, int*) {
    return kNone;
}
int CNullKeyContainer::WriteCertificate(int, const unsigned char*, int) {
    return kNone;
}
int CNullKeyContainer::ImportPrivateKey(int, const PrivateKeyBlob*) {
    return kNone;
}
int CNullKeyContainer::ImportPublicKey(int, const PublicKeyBlob*) {
    return kNone;
}
int CNullKeyContainer::NoOperation() {
    return kNone;
}
int CNullKeyContainer::Load() {
    return kNone;
}
int CNullKeyContainer::SetName(const char*) {
    return kNone;
}
const char* CNullKeyContainer::GetName() {
    return "";
}
int CNullKeyContainer::ExportPublicKey(int, PublicKeyBlob*) {
    return kNone;
}
unsigned int CNullKeyContainer::GetNumber() {
    return kNone;
}
int CNullKeyContainer::VerifySignature(int, int, const unsigned char*, int, const unsigned char*,
                                       int) {
    return kNone;
}
int CNullKeyContainer::Sign(int, int, const unsigned char*, int, unsigned char*, int*) {
    return kNone;
}
int CNullKeyContainer::PrivateKeyDecrypt(int, const unsigned char*, int, unsigned char*, int*) {
    return kNone;
}
int CNullKeyContainer::PublicKeyEncrypt(int, const unsigned char*, int, unsigned char*, int*) {
    return kNone;
}
int CNullKeyContainer::Save() {
    return kNone;
}
int CNullKeyContainer::ClearKeyFlag(int) {
    return kNone;
}
int CNullKeyContainer::Clear() {
    return kNone;
}
int CNullKeyContainer::GenerateKeyPair(int) {
    return kNone;
}
int CNullKeyContainer::GetContainerInfo(ConInfo*) {
    return kNone;
}
int CNullKeyContainer::GetCertSerial(int, char*, int*) {
    return kNone;
}

CKeyContainerFactory& CKeyContainerFactory::Instance() {
    static CKeyContainerFactory factory;
    return factory;
}

IAbstractKeyContainer* CKeyContainerFactory::Create(ICSPICApp* app, unsigned int index) {
    if (!app || index >= app->GetContainerCount() || !app->GetKeyConFileInfo(index)) return nullptr;
    std::unique_ptr<IDataCompress> compressor(
        CCompressFactory::GetInstance()->Create(algtype::kCompressZip));
    if (!compressor) return nullptr;
    IAbstractKeyContainer* container =
        new (std::nothrow) CICCKeyContainer(app, index, compressor.get());
    if (container) compressor.release();
    return container;
}

IAbstractKeyContainer* CKeyContainerFactory::CreateNull() {
    return new (std::nothrow) CNullKeyContainer();
}
