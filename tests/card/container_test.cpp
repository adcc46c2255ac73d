// Key containers over a card application and the scripted transport.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "card/app_result.h"
#include "card/card_models.h"
#include "card/key_container.h"
#include "card/scripted_transport.h"
#include "card_variant.h"

using apptest::Bytes;
using cardtest::CScriptedTransport;
using cardtest::HexText;

namespace {

Bytes InfoFile(const Bytes& record) {
    uLongf len = compressBound(record.size());
    Bytes packed(len);
    compress(packed.data(), &len, record.data(), record.size());
    packed.resize(len);
    return apptest::Concat({static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)},
                           packed);
}

// Pseudo-random bytes that zlib cannot shrink.
Bytes Incompressible(std::size_t n) {
    Bytes out(n);
    std::uint32_t x = 12345;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

class Container : public ::testing::Test {
protected:
    // READ BINARY of the whole information file of container 1, as the channel reads it.
    void ExpectInfoFile(const Bytes& file) {
        script.Expect("00 A4 00 00 02 11 1F", "", 0x9000);
        script.Expect("00 B0 00 00 02", HexText(Bytes(file.begin(), file.begin() + 2)), 0x9000);
        for (std::size_t at = 0; at < file.size(); at += card_variant::kFileChunk) {
            const std::size_t n = std::min<std::size_t>(card_variant::kFileChunk, file.size() - at);
            const Bytes command = {0x00, 0xB0, static_cast<std::uint8_t>(at >> 8),
                                   static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(n)};
            script.Expect(command, Bytes(file.begin() + at, file.begin() + at + n), 0x9000);
        }
    }

    CScriptedTransport script;
    CXOJ110APP app{1};
    std::unique_ptr<IAbstractKeyContainer> container{
        CKeyContainerFactory::Instance().Create(&app, 0)};
};

TEST_F(Container, FactoryMakesOneContainerPerIndex) {
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetNumber(), 1u);
    std::unique_ptr<IAbstractKeyContainer> third(CKeyContainerFactory::Instance().Create(&app, 2));
    EXPECT_EQ(third, nullptr);
    std::unique_ptr<IAbstractKeyContainer> none(CKeyContainerFactory::Instance().CreateNull());
    EXPECT_EQ(none->GetNumber(), static_cast<unsigned>(appresult::kNoSuchContainer));
    EXPECT_STREQ(none->GetName(), "");
    EXPECT_EQ(none->NoOperation(), appresult::kNoSuchContainer);
    EXPECT_EQ(none->Sign(1, 2, nullptr, 0, nullptr, nullptr), appresult::kNoSuchContainer);
}

TEST_F(Container, KeySpecsOtherThanOneAndTwoSendNothing) {
    unsigned char buf[256] = {};
    char text[64];
    int len = sizeof buf;
    PublicKeyBlob pub{};
    PrivateKeyBlob priv{};
    for (int keySpec : {0, 3}) {
        const int results[] = {container->ReadCertificate(keySpec, buf, &len),
                               container->WriteCertificate(keySpec, buf, 10),
                               container->ImportPrivateKey(keySpec, &priv),
                               container->ImportPublicKey(keySpec, &pub),
                               container->ExportPublicKey(keySpec, &pub),
                               container->VerifySignature(1, keySpec, buf, 20, buf, 128),
                               container->Sign(1, keySpec, buf, 20, buf, &len),
                               container->PrivateKeyDecrypt(keySpec, buf, 128, buf, &len),
                               container->PublicKeyEncrypt(keySpec, buf, 10, buf, &len),
                               container->ClearKeyFlag(keySpec),
                               container->GenerateKeyPair(keySpec),
                               container->GetCertSerial(keySpec, text, &len)};
        for (int r : results) EXPECT_EQ(r, appresult::kBadArgument) << keySpec;
    }
    EXPECT_EQ(container->ReadCertificate(2, buf, &len), appresult::kNoCertificate);
    EXPECT_TRUE(script.Sent().empty());
}

TEST_F(Container, RefusedInputChangesNothingOnTheCard) {
    EXPECT_EQ(container->SetName(std::string(100, 'n').c_str()), appresult::kBadArgument);
    EXPECT_EQ(container->SetName(nullptr), appresult::kBadArgument);
    // Compressed to 1535 bytes: too long for the certificate file with its length.
    const Bytes big = Incompressible(1524);
    EXPECT_EQ(container->WriteCertificate(2, big.data(), static_cast<int>(big.size())),
              appresult::kCompressFailed);
    const Bytes junk(300, 0x42);
    EXPECT_EQ(container->WriteCertificate(2, junk.data(), static_cast<int>(junk.size())),
              appresult::kBadCertificate);
    EXPECT_TRUE(script.Sent().empty());
    ConInfo info{};
    ASSERT_EQ(container->GetContainerInfo(&info), 0);
    EXPECT_EQ(info.certFlag2, 0);
    EXPECT_STREQ(info.name, "");
}

TEST_F(Container, CardRefusingKeyGenerationGivesTheGeneralCode) {
    script.Expect("80 D0 01 02 00", "", 0x6982);
    EXPECT_EQ(container->GenerateKeyPair(2), appresult::kBadArgument);
}

TEST_F(Container, LoadOfARecordWithoutSerials) {
    Bytes record(sizeof(ConInfo), 0);
    record[0] = 1;                             // inUse
    std::memset(record.data() + 8, 'A', 100);  // a name without its NUL
    record[112] = 1;                           // keyFlag of key keySpec 2
    ExpectInfoFile(InfoFile(record));
    ASSERT_EQ(container->Load(), 0);
    EXPECT_EQ(std::string(container->GetName()), std::string(99, 'A'));
    char serial[8];
    int len = sizeof serial;
    ASSERT_EQ(container->GetCertSerial(2, serial, &len), 0);
    EXPECT_EQ(len, 0);
    ConInfo info{};
    ASSERT_EQ(container->GetContainerInfo(&info), 0);
    EXPECT_EQ(info.inUse, 1);
    EXPECT_EQ(info.keyFlag2, 1);

    // Serial texts follow the record; a capacity of exactly their length takes no NUL.
    Bytes full(224, 0);
    std::memcpy(full.data() + 124, "0A0B", 4);
    std::memcpy(full.data() + 174, "C0FFEE", 6);
    ExpectInfoFile(InfoFile(full));
    ASSERT_EQ(container->Load(), 0);
    char text[6];
    len = 0;
    ASSERT_EQ(container->GetCertSerial(2, nullptr, &len), 0);
    EXPECT_EQ(len, 6);
    len = 6;
    ASSERT_EQ(container->GetCertSerial(2, text, &len), 0);
    EXPECT_EQ(std::string(text, 6), "C0FFEE");
    len = 3;
    EXPECT_EQ(container->GetCertSerial(1, text, &len), appresult::kBufferTooSmall);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(container->GetCertSerial(1, text, nullptr), appresult::kBadArgument);
}

}  // namespace
