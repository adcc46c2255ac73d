// Whole flows of the card application layer against the simulated chip, which checks every
// cryptogram, MAC and PIN with its own crypto.
#include <gcrypt.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app_chip_transport.h"
#include "app_test_support.h"
#include "card/app_result.h"
#include "card/card_factory.h"
#include "card/csp_card.h"
#include "card_variant.h"
#include "sim/chip_keys.h"

#ifdef APP_TEST_OPENSSL
#include <openssl/evp.h>
#include <openssl/param_build.h>
#endif

#include "card/card_transport.h"

using apptest::Bytes;
using apptest::CChipTransport;

namespace {

const std::uint8_t kSerial[8] = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
const unsigned char kAdminKey[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
const unsigned char kUserKey[8] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
const unsigned char kUserKey2[8] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8};
const unsigned char kWrongKey[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
constexpr int kUserRetries = 5;
constexpr int kAdminRetries = 3;

Bytes ReadData(const char* name) {
    std::ifstream in(apptest::DataFile(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DER of a PEM text, decoded here so that both certificate forms reach the card.
Bytes PemToDer(const Bytes& pem) {
    std::string text(pem.begin(), pem.end());
    const std::size_t begin = text.find('\n', text.find("-----BEGIN")) + 1;
    const std::size_t end = text.find("-----END");
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    unsigned bits = 0, value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t v = alphabet.find(text[i]);
        if (v == std::string::npos) continue;
        value = value << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(value >> bits));
        }
    }
    return out;
}

// The record of a container's information file as the chip holds it (decompressed, zlib).
Bytes StoredInfoRecord(const sim::Chip& chip, std::uint16_t fid) {
    const std::vector<std::uint8_t>& file = chip.files().at(fid).data;
    const std::size_t n = file.size() < 2 ? 0 : std::size_t{file[0]} << 8 | file[1];
    Bytes record(512);
    uLongf len = record.size();
    if (n + 2 > file.size() || uncompress(record.data(), &len, file.data() + 2, n) != Z_OK)
        return {};
    record.resize(len);
    return record;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

Bytes Sha1(const std::string& message) {
    Bytes digest(20);
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), message.data(), message.size());
    return digest;
}

// sig^e mod n with libgcrypt, as 128 big-endian bytes.
Bytes PublicOperation(const PublicKeyBlob& key, const Bytes& sig) {
    gcry_mpi_t n = nullptr, s = nullptr, e = gcry_mpi_set_ui(nullptr, key.exponent);
    gcry_mpi_scan(&n, GCRYMPI_FMT_USG, key.modulus, sizeof key.modulus, nullptr);
    gcry_mpi_scan(&s, GCRYMPI_FMT_USG, sig.data(), sig.size(), nullptr);
    gcry_mpi_t m = gcry_mpi_new(1024);
    gcry_mpi_powm(m, s, e, n);
    unsigned char buf[128] = {};
    size_t written = 0;
    gcry_mpi_print(GCRYMPI_FMT_USG, buf, sizeof buf, &written, m);
    const Bytes out = apptest::Concat(Bytes(128 - written, 0), Bytes(buf, buf + written));
    gcry_mpi_release(n);
    gcry_mpi_release(s);
    gcry_mpi_release(e);
    gcry_mpi_release(m);
    return out;
}

#ifdef APP_TEST_OPENSSL
// RSA PKCS#1 v1.5 verification of message with SHA-1, by OpenSSL.
bool OpenSslVerifies(const PublicKeyBlob& key, const std::string& message, const Bytes& sig) {
    BIGNUM* n = BN_bin2bn(key.modulus, sizeof key.modulus, nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, key.exponent);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, "n", n);
    OSSL_PARAM_BLD_push_BN(build, "e", e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* keyCtx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    bool ok = EVP_PKEY_fromdata_init(keyCtx) == 1 &&
              EVP_PKEY_fromdata(keyCtx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ok = ok && EVP_DigestVerifyInit(md, nullptr, EVP_sha1(), nullptr, pkey) == 1 &&
         EVP_DigestVerify(md, sig.data(), sig.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(keyCtx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return ok;
}
#endif

class ChipFlow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        sim::InitCrypto();
        apptest::UseSettingsFile(apptest::DataFile("card-keys.conf"));
        MakeChip(false);
    }

    void MakeChip(bool placeholder) {
        ASSERT_TRUE(sim::Chip::CreateBlank(GetParam(), kSerial, placeholder, &chip));
        sim::CardKeyMaterial material;
        ASSERT_TRUE(sim::LoadCardKeyMaterial(apptest::DataFile("card-keys.conf"), &material));
        if (GetParam() == sim::Chip::kModel100) {
            ASSERT_TRUE(chip.ProvisionTransferKey(material));
        }
    }

    // A card object as the deliverable makes it.
    std::unique_ptr<IAbstractCSPSmartCard> MakeCard() {
        if constexpr (card_variant::kCardReadsAtrAfresh) {
            return std::unique_ptr<IAbstractCSPSmartCard>(
                CSmartCardFactory::Instance().CreateCard(CChipTransport::kHandle));
        } else {
            unsigned char atr[50];
            unsigned len = sizeof atr;
            if (ResetCard(CChipTransport::kHandle, atr, &len) != 0) return nullptr;
            return std::unique_ptr<IAbstractCSPSmartCard>(CSmartCardFactory::Instance().CreateCard(
                CChipTransport::kHandle, atr, static_cast<int>(len)));
        }
    }

    std::unique_ptr<IAbstractCSPSmartCard> Personalised() {
        auto card = MakeCard();
        if (!card) return card;
        EXPECT_EQ(card->SetLabel("Invoice token"), 0);
        EXPECT_EQ(card->Format(kAdminKey, 8, kAdminRetries, kUserKey, 8, kUserRetries), 0);
        return card;
    }

    sim::Chip chip;
    CChipTransport transport{&chip};
};

TEST_P(ChipFlow, PersonalisesABlankCard) {
    auto card = MakeCard();
    ASSERT_NE(card, nullptr);
    CardInfo info{};
    info.labelLen = 77;
    ASSERT_EQ(card->GetCardInfo(&info), 0);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.labelLen, 77);  // only a personalised card has a label
    EXPECT_EQ(info.readerType, CChipTransport::kReaderType);

    ASSERT_EQ(card->SetLabel("Invoice token"), 0);
    ASSERT_EQ(card->Format(kAdminKey, 8, kAdminRetries, kUserKey, 8, kUserRetries), 0);
    EXPECT_EQ(chip.state(), 4);
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(card->GetCardInfo(&info), 0);
    EXPECT_EQ(info.state, 4);
    EXPECT_STREQ(info.label, "Invoice token");
    EXPECT_EQ(info.labelLen, 14);
    EXPECT_EQ(info.serialLen, 8);
    EXPECT_EQ(Bytes(info.serial, info.serial + 8), Bytes(kSerial, kSerial + 8));
    EXPECT_EQ(info.version2, 0x0100);

    char names[200];
    int len = sizeof names;
    ASSERT_EQ(card->EnumContainers(names, &len), 0);
    EXPECT_EQ(len, 2);
    len = 1;
    EXPECT_EQ(card->EnumContainers(names, &len), appresult::kBufferTooSmall);
    EXPECT_EQ(len, 2);
    int named = -1;
    ASSERT_EQ(card->AllContainersNamed(&named), 0);
    EXPECT_EQ(named, 0);

    // A personalised card can be personalised again.
    ASSERT_EQ(card->SetLabel("Second issue"), 0);
    ASSERT_EQ(card->Format(kAdminKey, 8, kAdminRetries, kUserKey, 8, kUserRetries), 0);
    int retries = 0;
    EXPECT_EQ(card->VerifyPin(1, kUserKey, 8, &retries), 0);

    // EnsureState erases a personalised card.
    ASSERT_EQ(card->EnsureState(), 0);
    EXPECT_EQ(chip.state(), 1);
    EXPECT_EQ(card->EnsureState(), 0);
}

TEST_P(ChipFlow, PinsDownToBlocking) {
    auto card = Personalised();
    ASSERT_NE(card, nullptr);
    int retries = 0;
    EXPECT_EQ(card->VerifyPin(1, kUserKey, 8, &retries), 0);
    EXPECT_EQ(card->VerifyPin(1, kWrongKey, 8, &retries), 51070);
    EXPECT_EQ(retries, kUserRetries - 1);
    ASSERT_EQ(card->ChangePin(1, kUserKey, 8, kUserKey2, 8, &retries), 0);
    EXPECT_EQ(card->VerifyPin(1, kUserKey2, 8, &retries), 0);
    EXPECT_EQ(card->VerifyPin(1, kUserKey, 8, &retries), 51070);
    EXPECT_EQ(card->ChangePin(1, kWrongKey, 8, kUserKey, 8, &retries), appresult::kChangePinFailed);
    EXPECT_LT(retries, kUserRetries);
    int result = 0;
    for (int i = 0; i < kUserRetries + 1 && result != 51080; ++i)
        result = card->VerifyPin(1, kWrongKey, 8, &retries);
    EXPECT_EQ(result, 51080);
    EXPECT_EQ(card->VerifyPin(1, kUserKey2, 8, &retries), 51080);
    EXPECT_EQ(card->ChangePin(1, kUserKey2, 8, kUserKey, 8, &retries), appresult::kPinBlocked);

    ASSERT_EQ(card->UnblockPin(1, kAdminKey, 8, kUserKey, 8, &retries), 0);
    EXPECT_EQ(card->VerifyPin(1, kUserKey, 8, &retries), 0);

    // The administrator PIN blocks the same way.
    EXPECT_EQ(card->UnblockPin(1, kWrongKey, 8, kUserKey2, 8, &retries), 51070);
    EXPECT_EQ(retries, kAdminRetries - 1);
    EXPECT_EQ(card->UnblockPin(1, kWrongKey, 8, kUserKey2, 8, &retries), 51070);
    EXPECT_EQ(card->UnblockPin(1, kWrongKey, 8, kUserKey2, 8, &retries), 51070);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(card->UnblockPin(1, kAdminKey, 8, kUserKey2, 8, &retries), 51080);
}

TEST_P(ChipFlow, KeysCertificatesAndContainers) {
    auto card = Personalised();
    ASSERT_NE(card, nullptr);
    int retries = 0;
    ASSERT_EQ(card->VerifyPin(1, kUserKey, 8, &retries), 0);
    int number = 0;
    ASSERT_EQ(card->OpenContainer("alice", &number), 0);
    EXPECT_EQ(number, 1);
    ASSERT_EQ(card->OpenContainer("alice", &number), 0);
    EXPECT_EQ(number, 1);
    int exists = -1;
    ASSERT_EQ(card->ContainerExists("lice", &exists), 0);
    EXPECT_EQ(exists, 0);
    ASSERT_EQ(card->ContainerExists("alice", &exists), 0);
    EXPECT_EQ(exists, 1);

    ASSERT_EQ(card->GenerateKeyPair(1, 2), 0);
    PublicKeyBlob key{};
    ASSERT_EQ(card->ExportPublicKey(1, 2, &key), 0);
    EXPECT_EQ(key.bits, 1024);
    EXPECT_EQ(key.exponent, 65537u);
    EXPECT_NE(key.modulus[0] & 0x80, 0);

    const Bytes digest = Sha1("invoice 2026-0001");
    unsigned char sig[256];
    int sigLen = sizeof sig;
    ASSERT_EQ(card->Sign(1, 1, 2, digest.data(), 20, sig, &sigLen), 0);
    ASSERT_EQ(sigLen, 128);
    const Bytes signature(sig, sig + sigLen);
    EXPECT_EQ(PublicOperation(key, signature), apptest::Sha1SignatureBlock(digest));
#ifdef APP_TEST_OPENSSL
    EXPECT_TRUE(OpenSslVerifies(key, "invoice 2026-0001", signature));
#endif
    EXPECT_EQ(card->VerifySignature(1, 1, 2, digest.data(), 20, sig, 128), 0);
    sig[5] ^= 0x40;
    EXPECT_EQ(card->VerifySignature(1, 1, 2, digest.data(), 20, sig, 128),
              appresult::kSignatureMismatch);
    // Encryption with the public key, decryption with the private key, both on the card.
    const std::string secret = "session key 0123";
    unsigned char cipher[256], plain[256];
    int cipherLen = sizeof cipher, plainLen = sizeof plain;
    const auto* secretBytes = reinterpret_cast<const unsigned char*>(secret.data());
    const int encrypted = card->PublicKeyEncrypt(1, 2, secretBytes, static_cast<int>(secret.size()),
                                                 cipher, &cipherLen);
    if (card_variant::kCardFullOperationSet) {
        ASSERT_EQ(encrypted, 0);
        ASSERT_EQ(cipherLen, 128);
        ASSERT_EQ(card->PrivateKeyDecrypt(1, 2, cipher, cipherLen, plain, &plainLen), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLen), secret);
    } else {
        EXPECT_EQ(encrypted, appresult::kBadArgument);
    }

    sigLen = sizeof sig;
    EXPECT_EQ(card->Sign(3, 1, 2, digest.data(), 20, sig, &sigLen), appresult::kNoSuchContainer);
    EXPECT_EQ(card->Sign(1, 1, 3, digest.data(), 20, sig, &sigLen), appresult::kBadArgument);

    // Certificates, as base64 text and as DER.
    const Bytes pem = ReadData("app-cert.pem");
    ASSERT_FALSE(pem.empty());
    unsigned char cert[2048];
    int certLen = sizeof cert;
    EXPECT_EQ(card->ReadCertificate(1, 2, cert, &certLen), appresult::kNoCertificate);
    ASSERT_EQ(card->WriteCertificate(1, 2, pem.data(), static_cast<int>(pem.size())), 0);
    certLen = sizeof cert;
    ASSERT_EQ(card->ReadCertificate(1, 2, cert, &certLen), 0);
    EXPECT_EQ(Bytes(cert, cert + certLen), pem);
    char serial[64];
    int serialLen = sizeof serial;
    ASSERT_EQ(card->GetCertSerial(1, 2, serial, &serialLen), 0);
    EXPECT_EQ(Upper(std::string(serial, serialLen)), "010AFF");
    // On the card the serial text of key spec 2 fills its 50-byte slot with zeros after it.
    const Bytes record = StoredInfoRecord(chip, 0x111F);
    ASSERT_EQ(record.size(), 224u);
    EXPECT_EQ(Upper(std::string(record.begin() + 174, record.begin() + 180)), "010AFF");
    EXPECT_EQ(Bytes(record.begin() + 180, record.end()), Bytes(44, 0));
    serialLen = 5;
    EXPECT_EQ(card->GetCertSerial(1, 2, serial, &serialLen), appresult::kBufferTooSmall);
    EXPECT_EQ(serialLen, 6);

    const Bytes der = PemToDer(ReadData("app-cert-high-serial.pem"));
    ASSERT_EQ(card->WriteCertificate(1, 1, der.data(), static_cast<int>(der.size())), 0);
    serialLen = sizeof serial;
    ASSERT_EQ(card->GetCertSerial(1, 1, serial, &serialLen), 0);
    EXPECT_EQ(Upper(std::string(serial, serialLen)), "0080A1");

    // Refused certificates leave the stored one and its serial as they were.
    const Bytes longSerial = ReadData("app-cert-long-serial.pem");
    EXPECT_EQ(card->WriteCertificate(1, 1, longSerial.data(), static_cast<int>(longSerial.size())),
              appresult::kBadCertificate);
    const Bytes junk(300, 0x42);
    EXPECT_EQ(card->WriteCertificate(1, 1, junk.data(), static_cast<int>(junk.size())),
              appresult::kBadCertificate);
    certLen = sizeof cert;
    ASSERT_EQ(card->ReadCertificate(1, 1, cert, &certLen), 0);
    EXPECT_EQ(Bytes(cert, cert + certLen), der);
    serialLen = sizeof serial;
    ASSERT_EQ(card->GetCertSerial(1, 1, serial, &serialLen), 0);
    EXPECT_EQ(Upper(std::string(serial, serialLen)), "0080A1");

    ConInfo info{};
    ASSERT_EQ(card->GetContainerInfo(1, &info), 0);
    EXPECT_EQ(info.inUse, 1);
    EXPECT_STREQ(info.name, "alice");
    EXPECT_EQ(info.keyFlag2, 1);
    EXPECT_EQ(info.keyFlag1, 0);
    EXPECT_EQ(info.certFlag2, 1);
    EXPECT_EQ(info.certFlag1, 1);

    // A second container by name, then no free one; a new card object finds both by name.
    ASSERT_EQ(card->OpenContainer("bob", &number), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(card->OpenContainer("carol", &number), appresult::kNoContainer);
    int named = 0;
    ASSERT_EQ(card->AllContainersNamed(&named), 0);
    EXPECT_EQ(named, 1);
    EXPECT_EQ(card->OpenContainer(std::string(100, 'n').c_str(), &number), appresult::kNoContainer);
    auto again = MakeCard();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->OpenContainer("bob", &number), 0);
    EXPECT_EQ(number, 2);
    ASSERT_EQ(again->OpenContainer("alice", &number), 0);
    EXPECT_EQ(number, 1);
    char names[200];
    int len = sizeof names;
    ASSERT_EQ(again->EnumContainers(names, &len), 0);
    EXPECT_EQ(std::string(names, len), std::string("alice\0bob\0", 10));

    ASSERT_EQ(again->ClearKeyFlag(1, 2), 0);
    ASSERT_EQ(again->ClearContainer(2), 0);
    ASSERT_EQ(again->GetContainerInfo(2, &info), 0);
    EXPECT_EQ(info.inUse, 0);
    EXPECT_STREQ(info.name, "");
    ASSERT_EQ(again->GetContainerInfo(1, &info), 0);
    EXPECT_EQ(info.keyFlag2, 0);
    number = 2;
    EXPECT_EQ(again->ContainerNoOperation(&number), 0);
    number = 3;
    EXPECT_EQ(again->ContainerNoOperation(&number), appresult::kNoSuchContainer);
}

TEST_P(ChipFlow, CardSerialWithThePlaceholder) {
    MakeChip(true);
    auto card = MakeCard();
    ASSERT_NE(card, nullptr);
    unsigned char serial[20];
    int len = sizeof serial;
    ASSERT_EQ(card->GetCardSerial(serial, &len), 0);
    // Only the model-100 application asks the chip for its own serial.
    const Bytes expected = GetParam() == sim::Chip::kModel100
                               ? Bytes(kSerial, kSerial + 8)
                               : Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(Bytes(serial, serial + len), expected);
}

INSTANTIATE_TEST_SUITE_P(Models, ChipFlow, ::testing::Values(100, 200));

}  // namespace
