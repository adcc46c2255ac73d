// Secure messaging and card authentication checked against OpenSSL's DES.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <random>

#include "card/channel_result.h"
#include "card/scripted_transport.h"
#include "card/smart_card.h"

namespace {

using cardtest::Bytes;
using cardtest::CScriptedTransport;

constexpr int kHandle = 0x2A;

Bytes DesEcb(const Bytes& key, const Bytes& data) {
    DES_cblock block;
    std::memcpy(block, key.data(), sizeof(block));
    DES_key_schedule schedule;
    DES_set_key_unchecked(&block, &schedule);
    Bytes out(data.size());
    for (std::size_t i = 0; i < data.size(); i += 8) {
        std::memcpy(block, data.data() + i, sizeof(block));
        DES_ecb_encrypt(&block, reinterpret_cast<DES_cblock*>(out.data() + i), &schedule,
                        DES_ENCRYPT);
    }
    return out;
}

// ISO/IEC 9797-1 padding method 2.
Bytes Pad(Bytes data) {
    data.push_back(0x80);
    while (data.size() % 8 != 0) data.push_back(0x00);
    return data;
}

Bytes CbcMac4(const Bytes& key, const Bytes& data) {
    const Bytes padded = Pad(data);
    Bytes chain(8, 0);
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        for (int j = 0; j < 8; ++j) chain[j] ^= padded[i + j];
        chain = DesEcb(key, chain);
    }
    return Bytes(chain.begin(), chain.begin() + 4);
}

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// The secure form built from its definition: header with P3 = L + 4 (or the header's P3 + 4),
// DES-ECB of the padded (n, data), then the first 4 MAC bytes over what precedes them.
Bytes ExpectedSecureCommand(const Bytes& header, const Bytes& data, const Bytes& sessionKey) {
    Bytes command = header;
    Bytes cipher;
    if (!data.empty()) {
        Bytes plain = {static_cast<std::uint8_t>(data.size())};
        plain.insert(plain.end(), data.begin(), data.end());
        cipher = DesEcb(sessionKey, Pad(plain));
        command[4] = static_cast<std::uint8_t>(cipher.size());
    }
    command[4] = static_cast<std::uint8_t>(command[4] + 4);
    command.insert(command.end(), cipher.begin(), cipher.end());
    const Bytes mac = CbcMac4(sessionKey, command);
    command.insert(command.end(), mac.begin(), mac.end());
    return command;
}

TEST(ChannelOpenSsl, SecureCommandsMatchAnIndependentDes) {
    std::mt19937 rng(20261230);
    for (std::size_t n : {0u, 1u, 6u, 7u, 8u, 15u, 16u, 17u, 100u, 231u, 238u}) {
        CScriptedTransport script(kHandle);
        CRVQ110SmartCard card(kHandle);
        const Bytes staticKey = RandomBytes(rng, 8);
        const Bytes challenge = RandomBytes(rng, 8);
        const Bytes data = RandomBytes(rng, n);
        const Bytes header = {0x84, 0xD6, 0x00, 0x00, static_cast<std::uint8_t>(n)};
        const Bytes sessionKey = DesEcb(staticKey, challenge);
        script.Expect(cardtest::HexBytes("00 84 00 00 08"), challenge, 0x9000)
            .Expect(ExpectedSecureCommand(header, data, sessionKey), {}, 0x9000);
        EXPECT_EQ(card.SendSecureApdu(cardtest::HexText(header).c_str(), staticKey.data(),
                                      n ? data.data() : nullptr, static_cast<unsigned>(n)),
                  0x9000)
            << n << " data bytes";
    }
}

TEST(ChannelOpenSsl, ExternalAuthenticateSendsTheDesOfTheChallenge) {
    std::mt19937 rng(7);
    for (int keyId : {0x00, 0x01, 0x2B, 0xFF}) {
        CScriptedTransport script(kHandle);
        CRVQ110SmartCard card(kHandle);
        const Bytes key = RandomBytes(rng, 8);
        const Bytes challenge = RandomBytes(rng, 8);
        Bytes command = {0x00, 0x82, static_cast<std::uint8_t>(keyId), 0x00, 0x08};
        const Bytes cryptogram = DesEcb(key, challenge);
        command.insert(command.end(), cryptogram.begin(), cryptogram.end());
        script.Expect(cardtest::HexBytes("00 84 00 00 08"), challenge, 0x9000)
            .Expect(command, {}, 0x9000);
        EXPECT_EQ(card.ExternalAuthenticate(key.data(), keyId), channelresult::kOk);
    }
}

}  // namespace
