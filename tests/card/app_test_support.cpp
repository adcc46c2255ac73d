#include "app_test_support.h"

#include <cstdlib>

#include "sim/chip_keys.h"

namespace apptest {

std::string DataFile(const char* name) {
    return std::string(APP_TEST_DATA_DIR "/") + name;
}

void UseSettingsFile(const std::string& path) {
#ifdef _WIN32
    _putenv_s("TOKEN_SETTINGS", path.c_str());
#else
    setenv("TOKEN_SETTINGS", path.c_str(), 1);
#endif
}

CardKeys KeysFor(const std::uint8_t serial[8]) {
    sim::CardKeyMaterial m;
    CardKeys keys{};
    if (!sim::LoadCardKeyMaterial(DataFile("card-keys.conf"), &m)) return keys;
    sim::DeriveCardKey(m, m.wrappedTransferMaster, serial, keys.transfer);
    sim::DeriveCardKey(m, m.wrappedMfMaster, serial, keys.mf);
    sim::DeriveCardKey(m, m.wrappedTsMaster, serial, keys.ts);
    sim::DeriveTransportKey(m, serial, keys.transport);
    return keys;
}

Bytes ExternalAuthCommand(const std::uint8_t key[8], int keyId, const Bytes& challenge) {
    Bytes command = {0x00, 0x82, static_cast<std::uint8_t>(keyId), 0x00, 0x08};
    std::uint8_t cipher[8];
    sim::DesEncryptBlock(key, challenge.data(), cipher);
    command.insert(command.end(), cipher, cipher + 8);
    return command;
}

namespace {

Bytes PadMethod2(Bytes data) {
    data.push_back(0x80);
    while (data.size() % 8 != 0) data.push_back(0x00);
    return data;
}

}  // namespace

Bytes SecureCommand(const Bytes& header, const Bytes& data, const std::uint8_t key[8],
                    const Bytes& challenge) {
    std::uint8_t session[8];
    sim::DesEncryptBlock(key, challenge.data(), session);
    Bytes plain = {static_cast<std::uint8_t>(data.size())};
    plain.insert(plain.end(), data.begin(), data.end());
    Bytes cipher;
    if (!data.empty()) {
        const Bytes padded = PadMethod2(plain);
        cipher.resize(padded.size());
        for (std::size_t i = 0; i < padded.size(); i += 8)
            sim::DesEncryptBlock(session, padded.data() + i, cipher.data() + i);
    }
    Bytes command = header;
    command[4] = static_cast<std::uint8_t>((data.empty() ? header[4] : cipher.size()) + 4);
    command.insert(command.end(), cipher.begin(), cipher.end());
    const Bytes macInput = PadMethod2(command);
    std::uint8_t chain[8] = {};
    for (std::size_t i = 0; i < macInput.size(); i += 8) {
        std::uint8_t block[8];
        for (int j = 0; j < 8; ++j) block[j] = chain[j] ^ macInput[i + j];
        sim::DesEncryptBlock(session, block, chain);
    }
    command.insert(command.end(), chain, chain + 4);
    return command;
}

Bytes ChecksummedRecord(const Bytes& record, const std::uint8_t key[8]) {
    Bytes data = record;
    data.insert(data.end(), key, key + 8);
    std::uint8_t sum = 0xA5;
    for (std::uint8_t b : data) sum ^= b;
    data[6] = sum;
    return data;
}

Bytes Sha1SignatureBlock(const Bytes& digest) {
    Bytes block = {0x00, 0x01};
    const Bytes info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                        0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    block.insert(block.end(), 128 - 3 - info.size() - digest.size(), 0xFF);
    block.push_back(0x00);
    block.insert(block.end(), info.begin(), info.end());
    block.insert(block.end(), digest.begin(), digest.end());
    return block;
}

Bytes Reversed(Bytes bytes) {
    return Bytes(bytes.rbegin(), bytes.rend());
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace apptest
