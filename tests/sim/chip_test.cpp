// The chip emulator driven with raw command APDUs as the card library builds them; every
// cryptogram, MAC and RSA check is computed here with libgcrypt, independently of the emulator.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/chip.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes H(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Reversed(Bytes v) {
    std::reverse(v.begin(), v.end());
    return v;
}

Bytes Des(const Bytes& key, const Bytes& in, bool encrypt = true) {
    gcry_cipher_hd_t hd;
    EXPECT_EQ(0u, gcry_cipher_open(&hd, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, 0));
    EXPECT_EQ(0u, gcry_cipher_setkey(hd, key.data(), 8));
    Bytes out(in.size());
    if (encrypt) {
        gcry_cipher_encrypt(hd, out.data(), out.size(), in.data(), in.size());
    } else {
        gcry_cipher_decrypt(hd, out.data(), out.size(), in.data(), in.size());
    }
    gcry_cipher_close(hd);
    return out;
}

Bytes Pad2(Bytes v) {
    v.push_back(0x80);
    while (v.size() % 8) v.push_back(0);
    return v;
}

// Secure form of a command: data enciphered as (n, data) padded, P3 = L + 4, then a 4-byte
// DES-CBC MAC over the header and the cipher text.
Bytes Wrap(const Bytes& header, const Bytes& data, const Bytes& session) {
    Bytes out(header.begin(), header.begin() + 5);
    Bytes cipher;
    if (!data.empty()) {
        Bytes plain = Cat({static_cast<uint8_t>(data.size())}, data);
        cipher = Des(session, Pad2(plain));
        out[4] = static_cast<uint8_t>(cipher.size());
    }
    out[4] = static_cast<uint8_t>(out[4] + 4);
    out = Cat(out, cipher);
    const Bytes m = Pad2(out);
    Bytes chain(8, 0);
    for (size_t i = 0; i < m.size(); i += 8) {
        Bytes block(chain);
        for (size_t j = 0; j < 8; ++j) block[j] ^= m[i + j];
        chain = Des(session, block);
    }
    return Cat(out, Bytes(chain.begin(), chain.begin() + 4));
}

// Key record and key with byte 6 set to 0xA5 XOR all 16 bytes.
Bytes WithChecksum(const Bytes& record, const Bytes& key) {
    Bytes d = Cat(record, key);
    uint8_t x = 0xA5;
    for (uint8_t b : d) x ^= b;
    d[6] = x;
    return d;
}

struct Reply {
    Bytes data;
    uint16_t sw = 0;
};

const Bytes kTransferKey = H("3A 91 5C 07 E2 48 BD 16");
const Bytes kMfKey = H("C4 0D 77 A9 5B 12 E8 63");
const Bytes kTsKey = H("19 F2 86 3E D0 5A 7C B4");
const Bytes kTransportKey = H("6E A3 0B 94 27 CF 58 E1");
const Bytes kUserKey = H("A1 B2 C3 D4 E5 F6 07 18");
const Bytes kAdminKey = H("5F 4E 3D 2C 1B 0A F9 E8");
const uint8_t kSerial[8] = {0x20, 0x26, 0x12, 0x30, 0x07, 0x38, 0x00, 0x41};

// The primes of a key pair made with OpenSSL (test values only). libgcrypt makes none here: its
// generator would run its Windows entropy gatherer, which the chip's tests keep clear of as the
// chip does.
const char kImportedP[] =
    "E598FFBD344ACF279C7FBC1AFF405A086E57C05A2F9383DB647A7951ADD00F7E2029921AF77D8A9C6AD0C6FE32FB"
    "8528B9FB315FB28B14B988B32EA8A8BA1A97";
const char kImportedQ[] =
    "C6C69072786BD7265562E4A51F52BC93CBD10FA6E7EB49ED6155974C902274191D0FB97A874B85D812C2169D105F"
    "44A00099B1910D2C94123150832733B0F535";

std::string CardKeysPath() {
    return SIM_CARD_KEYS_CONF;
}

class ChipTest : public ::testing::Test {
protected:
    void SetUp() override { sim::InitCrypto(); }

    void Make(int model, bool placeholder = false) {
        ASSERT_TRUE(sim::Chip::CreateBlank(model, kSerial, placeholder, &chip));
        if (model == sim::Chip::kModel100) chip.SetTransferKey(kTransferKey.data());
    }

    Reply Send(const Bytes& apdu) {
        Bytes r = chip.Transmit(apdu.data(), apdu.size());
        EXPECT_GE(r.size(), 2u);
        Reply out;
        out.sw = static_cast<uint16_t>((r[r.size() - 2] << 8) | r[r.size() - 1]);
        out.data.assign(r.begin(), r.end() - 2);
        return out;
    }
    uint16_t Sw(const Bytes& apdu) { return Send(apdu).sw; }

    Bytes Challenge() {
        Reply r = Send(H("00 84 00 00 08"));
        EXPECT_EQ(0x9000, r.sw);
        return r.data;
    }
    uint16_t Authenticate(const Bytes& key, uint8_t keyId) {
        const Bytes ch = Challenge();
        return Sw(Cat({0x00, 0x82, keyId, 0x00, 0x08}, Des(key, ch)));
    }
    uint16_t SendSecure(const Bytes& header, const Bytes& data, const Bytes& key) {
        const Bytes session = Des(key, Challenge());
        return Sw(Wrap(header, data, session));
    }
    void Reset() {
        Bytes atr = chip.Reset();
        ASSERT_EQ(0x90, atr[atr.size() - 2]);
    }
    void CreateFile(const std::string& hex) { ASSERT_EQ(0x9000, Sw(H("80 E0 02 00 15 " + hex))); }
    void WriteKeyRecord(const std::string& record, const Bytes& key) {
        ASSERT_EQ(0x9000, SendSecure(H("84 D4 85 00 1C"), WithChecksum(H(record), key), kMfKey));
    }

    // The formatting and personalisation scripts of the card library, with 3 tries per PIN.
    void Personalise() {
        if (chip.model() == sim::Chip::kModel200) {
            ASSERT_EQ(0x9000, Sw(Cat(H("80 B6 80 00 10"),
                                     WithChecksum(H("00 11 00 00 00 00 00 08"), kTransferKey))));
            ASSERT_EQ(0x9000, Authenticate(kTransferKey, 0));
        }
        ASSERT_EQ(0x9000, Sw(H("80 32 00 00 00")));
        Reset();
        ASSERT_EQ(0x9000, Authenticate(kTransferKey, 0));
        CreateFile("1D 3FFF 0044 10 01E0E0 000000000000 000000000000");
        ASSERT_EQ(0x9000,
                  SendSecure(H("84 D4 80 00 1C"),
                             WithChecksum(H("08 01 00 00 AB 00 00 08"), kMfKey), kTransferKey));
        ASSERT_EQ(0x9000, Sw(H("80 30 01 01 08 3FFF 0100 0000 0000")));
        ASSERT_EQ(0x9000, Authenticate(kMfKey, 1));
        CreateFile("13 3FFD 0044 10 21E0E0 000000000000 000000000000");
        CreateFile("01 3FFE 0080 00 000000 000000000000 000000000000");
        // The whole file system of the formatting script, so that it is known to fit.
        for (const char* c : {"11", "22"}) {
            const bool first = c[0] == '1';
            const std::string pub2 = first ? "01" : "05", priv2 = first ? "02" : "06";
            const std::string pub1 = first ? "03" : "07", priv1 = first ? "04" : "08";
            CreateFile("01 " + std::string(c) + "1F 0100 00 000000 000000000000 000000000000");
            for (const auto& k : {std::make_pair(pub2, priv2), std::make_pair(pub1, priv1)}) {
                CreateFile("25 " + std::string(c) + k.first +
                           " 008A 00 000000 000000000000 000000000000");
                CreateFile("2B " + std::string(c) + k.second +
                           " 014F 42 0000E0 000022000000 000000000000");
            }
            CreateFile("01 " + std::string(c) + "1E 0600 00 000000 000000000000 000000000000");
            CreateFile("01 " + std::string(c) + "1D 0600 00 000000 000000000000 000000000000");
        }
        CreateFile("01 E001 5502 00 000000 000000000000 000000000000");
        ASSERT_EQ(0x9000, Sw(H("00 A4 00 00 02 E0 01")));
        ASSERT_EQ(0x9000, Sw(Cat(H("00 D6 00 00 80"), Bytes(128, 0))));
        ASSERT_EQ(0x9000, Sw(Cat(H("00 D6 00 80 80"), Bytes(128, 0))));
        ASSERT_EQ(0x9000, Sw(Cat(H("00 D6 01 00 02"), Bytes(2, 0))));
        Reset();
        ASSERT_EQ(0x9000, Authenticate(kTransferKey, 0));
        ASSERT_EQ(0x9000, Authenticate(kMfKey, 1));
        WriteKeyRecord("01 02 00 00 62 00 00 08", kUserKey);
        WriteKeyRecord("02 02 00 00 E3 00 00 08", kTransportKey);
        WriteKeyRecord("03 03 00 00 61 00 00 08", kAdminKey);
        ASSERT_EQ(0x9000, SendSecure(H("84 D4 80 00 1C"),
                                     WithChecksum(H("09 01 00 00 00 00 00 08"), kTsKey), kMfKey));
        ASSERT_EQ(0x9000, Sw(H("80 30 00 00 00")));
        Reset();
    }

    uint16_t Verify(uint8_t ref, const Bytes& key) {
        return Sw(Cat({0x00, 0x20, 0x00, ref, 0x08}, key));
    }
    uint8_t ProbeState() {
        Reply r = Send(H("BF C8 00 00 09"));
        EXPECT_EQ(0x9000, r.sw);
        return r.data.at(0);
    }

    sim::Chip chip;
};

TEST_F(ChipTest, CheckVectorAuthenticatesAndWritesTheMfKey) {
    Make(sim::Chip::kModel100);
    chip.SetTransferKey(H("01 23 45 67 89 AB CD EF").data());
    chip.SetFixedChallenge(H("11 22 33 44 55 66 77 88"));
    Reset();
    EXPECT_EQ(H("B4 CC 3F D9 D8 D9 52 14"),
              Des(H("01 23 45 67 89 AB CD EF"), H("11 22 33 44 55 66 77 88")));
    EXPECT_EQ(H("11 22 33 44 55 66 77 88"), Challenge());
    EXPECT_EQ(0x9000, Sw(H("00 82 00 00 08 B4 CC 3F D9 D8 D9 52 14")));
    CreateFile("1D 3FFF 0044 10 01E0E0 000000000000 000000000000");
    const Bytes command =
        H("84 D4 80 00 1C E4 AB 00 0D 8F B5 5A 7A 7D D0 7F 8F 60 F3 F9 1E 92 70 76 98 04 F0 86 07 "
          "69 4A C8 F6");
    EXPECT_EQ(command,
              Wrap(H("84 D4 80 00 1C"),
                   WithChecksum(H("08 01 00 00 AB 00 00 08"), H("00 11 22 33 44 55 66 77")),
                   H("B4 CC 3F D9 D8 D9 52 14")));
    Challenge();
    EXPECT_EQ(0x9000, Sw(command));
    // The written key is now EXTERNAL AUTHENTICATE key 1.
    EXPECT_EQ(0x9000, Authenticate(H("00 11 22 33 44 55 66 77"), 1));
    EXPECT_EQ(0x6300, Authenticate(H("00 11 22 33 44 55 66 78"), 1));
}

TEST_F(ChipTest, AnswerToResetCarriesSerialAndVersion) {
    for (int model : {sim::Chip::kModel100, sim::Chip::kModel200}) {
        for (bool placeholder : {false, true}) {
            Make(model, placeholder);
            Bytes atr = chip.Reset();
            ASSERT_GE(atr.size(), 15u);
            EXPECT_EQ(H("90 00"), Bytes(atr.end() - 2, atr.end()));
            atr.resize(atr.size() - 2);
            const Bytes shown =
                placeholder ? H("00 01 02 03 04 05 06 07") : Bytes(kSerial, kSerial + 8);
            EXPECT_EQ(shown, Bytes(atr.begin() + 5, atr.begin() + 13));
            // T0 announces TB1 and TC1, no TD1 (T=0), and at least 12 historical bytes.
            const size_t k = atr[1] & 0x0F;
            ASSERT_GE(k, 12u);
            ASSERT_EQ(4 + k, atr.size());
            const uint8_t version = atr[4 + 11];
            EXPECT_EQ(model == sim::Chip::kModel100 ? 1 : 2, version >> 6);
            Reply serial = Send(H("49 A6 3A A6 37"));
            EXPECT_EQ(0x9000, serial.sw);
            EXPECT_EQ(Bytes(kSerial, kSerial + 8), serial.data);
            EXPECT_EQ(0x6D00, Sw(H("49 A6 3A A6 38")));
        }
    }
    chip.SetResetFault(0x6F00);
    EXPECT_EQ(H("6F 00"), chip.Reset());
}

TEST_F(ChipTest, ProbeCodesTheStatePerModel) {
    Make(sim::Chip::kModel100);
    Reply r = Send(H("BF C8 00 00 09"));
    ASSERT_EQ(0x9000, r.sw);
    ASSERT_EQ(9u, r.data.size());
    EXPECT_EQ(0xF9, r.data[0]);
    EXPECT_EQ(0x40, r.data[1]);
    EXPECT_EQ(0x6C09, Sw(H("BF C8 00 00 08")));
    Personalise();
    r = Send(H("BF C8 00 00 09"));
    EXPECT_EQ(0xF1, r.data[0]);
    EXPECT_EQ(0xFF, r.data[7]);
    EXPECT_EQ(4, chip.state());
    // Erasing a personalised model-100 chip needs no authentication; state 1 again, keys gone,
    // transfer key kept.
    EXPECT_EQ(0x9000, Sw(H("80 32 00 00 00")));
    EXPECT_EQ(0xF9, ProbeState());
    EXPECT_TRUE(chip.keys().empty());
    EXPECT_EQ(0x9000, Authenticate(kTransferKey, 0));
    EXPECT_EQ(0x9000, Sw(H("80 E0 02 00 15 1D 3FFF 0044 10 01E0E0 000000000000 000000000000")));
    r = Send(H("BF C8 00 00 09"));
    EXPECT_EQ(0xF1, r.data[0]);
    EXPECT_EQ(0x00, r.data[7]);
    EXPECT_TRUE(chip.SetState(0));
    EXPECT_EQ(0xFD, ProbeState());
    EXPECT_FALSE(chip.SetState(2));
    EXPECT_FALSE(chip.SetState(8));

    Make(sim::Chip::kModel200);
    r = Send(H("BF C8 00 00 09"));
    EXPECT_EQ(0x01, r.data[0]);
    EXPECT_EQ(0x50, r.data[1]);
    // A model-200 chip erases only after an authentication; model 100 knows no 80 B6.
    EXPECT_EQ(0x6982, Sw(H("80 32 00 00 00")));
    Personalise();
    EXPECT_EQ(0x04, ProbeState());
    for (uint8_t s : {0, 2, 8}) {
        EXPECT_TRUE(chip.SetState(s));
        EXPECT_EQ(s, ProbeState());
        EXPECT_EQ(0x6985, Sw(H("80 32 00 00 00")));
    }
    Make(sim::Chip::kModel100);
    EXPECT_EQ(0x6D00,
              Sw(Cat(H("80 B6 80 00 10"), WithChecksum(H("00 11 00 00 00 00 00 08"), kTsKey))));
}

TEST_F(ChipTest, PinCountersBlockAndUnblockRestores) {
    Make(sim::Chip::kModel100);
    Personalise();
    EXPECT_EQ(0x9000, Verify(1, kUserKey));
    const Bytes wrong = H("00 00 00 00 00 00 00 00");
    EXPECT_EQ(0x63C2, Verify(1, wrong));
    EXPECT_EQ(0x63C1, Verify(1, wrong));
    EXPECT_EQ(0x63C0, Verify(1, wrong));
    EXPECT_EQ(0x6983, Verify(1, kUserKey));
    EXPECT_EQ(0x6A88, Verify(4, kUserKey));
    EXPECT_EQ(0x6700, Sw(Cat(H("00 20 00 01 07"), Bytes(7, 0))));

    const Bytes newKey = H("0F 1E 2D 3C 4B 5A 69 78");
    const Bytes unblock = Cat(Cat(H("80 2C 00 01 10"), kTransportKey), newKey);
    EXPECT_EQ(0x6982, Sw(unblock));  // administrator PIN not verified
    EXPECT_EQ(0x9000, Verify(3, kAdminKey));
    EXPECT_EQ(0x63C6, Sw(Cat(Cat(H("80 2C 00 01 10"), wrong), newKey)));
    EXPECT_EQ(0x6985, Sw(Cat(Cat(H("80 2C 00 03 10"), kTransportKey), newKey)));
    EXPECT_EQ(0x9000, Sw(unblock));
    EXPECT_EQ(0x63C2, Verify(1, kUserKey));  // the old key is gone, the counter full again
    EXPECT_EQ(0x9000, Verify(1, newKey));
    // A reset forgets the verified administrator PIN.
    Reset();
    EXPECT_EQ(0x6982, Sw(unblock));

    // A retry limit of 0 means no counter: wrong values never block.
    ASSERT_EQ(0x9000, Authenticate(kMfKey, 1));
    WriteKeyRecord("01 02 00 00 02 00 00 08", kUserKey);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0x6300, Verify(1, wrong));
    EXPECT_EQ(0x9000, Verify(1, kUserKey));
}

TEST_F(ChipTest, ChangePinUnderTheTsKey) {
    Make(sim::Chip::kModel200);
    Personalise();
    const Bytes newKey = H("88 77 66 55 44 33 22 11");
    EXPECT_EQ(0x63C2, SendSecure(H("84 5E 02 01 10"), Cat(newKey, newKey), kTsKey));
    EXPECT_EQ(0x6988, SendSecure(H("84 5E 02 01 10"), Cat(kUserKey, newKey), kMfKey));
    EXPECT_EQ(0x9000, SendSecure(H("84 5E 02 01 10"), Cat(kUserKey, newKey), kTsKey));
    EXPECT_EQ(0x63C2, Verify(1, kUserKey));
    EXPECT_EQ(0x9000, Verify(1, newKey));
}

TEST_F(ChipTest, SecureCommandsAreRefusedOnAnyWrongByte) {
    Make(sim::Chip::kModel100);
    Personalise();
    const Bytes data = WithChecksum(H("01 02 00 00 62 00 00 08"), kUserKey);
    const Bytes header = H("84 D4 85 00 1C");
    // Without an authentication since the reset.
    EXPECT_EQ(0x6982, SendSecure(header, data, kMfKey));
    ASSERT_EQ(0x9000, Authenticate(kMfKey, 1));

    Bytes session = Des(kMfKey, Challenge());
    Bytes cmd = Wrap(header, data, session);
    cmd.back() ^= 0x01;  // MAC
    EXPECT_EQ(0x6988, Sw(cmd));
    session = Des(kMfKey, Challenge());
    cmd = Wrap(header, data, session);
    cmd[7] ^= 0x40;  // cipher text
    EXPECT_EQ(0x6988, Sw(cmd));
    // A command between the challenge and its use makes the challenge stale.
    session = Des(kMfKey, Challenge());
    cmd = Wrap(header, data, session);
    EXPECT_EQ(0x9000, Sw(H("BF C8 00 00 09")));
    EXPECT_EQ(0x6985, Sw(cmd));
    // The same command twice: the second has no fresh challenge.
    session = Des(kMfKey, Challenge());
    cmd = Wrap(header, data, session);
    EXPECT_EQ(0x9000, Sw(cmd));
    EXPECT_EQ(0x6985, Sw(cmd));
    // A 16-byte challenge does not serve authentication.
    EXPECT_EQ(0x9000, Send(H("00 84 00 00 10")).sw);
    EXPECT_EQ(0x6985, Sw(Cat(H("00 82 01 00 08"), Bytes(8, 0))));
    // Wrong checksum byte and wrong key length byte.
    Bytes bad = data;
    bad[6] ^= 0x01;
    EXPECT_EQ(0x6A80, SendSecure(header, bad, kMfKey));
    bad = WithChecksum(H("01 02 00 00 62 00 00 07"), kUserKey);
    EXPECT_EQ(0x6A80, SendSecure(header, bad, kMfKey));
    EXPECT_EQ(0x9000, SendSecure(header, data, kMfKey));
    // Under the transfer key only the MF key may be written.
    ASSERT_EQ(0x9000, Authenticate(kTransferKey, 0));
    EXPECT_EQ(0x6982, SendSecure(header, data, kTransferKey));
    // EXTERNAL AUTHENTICATE with a wrong cryptogram ends the authentication.
    EXPECT_EQ(0x6300, Authenticate(kMfKey, 0));
    EXPECT_EQ(0x6982, Sw(H("80 30 00 00 00")));
    EXPECT_EQ(0x6A88, Authenticate(kMfKey, 2));
}

TEST_F(ChipTest, FixedBytesOfTheChipsOwnCommandsAreChecked) {
    Make(sim::Chip::kModel100);
    EXPECT_EQ(0x9000, Sw(H("00 05 80 50 03 00 B0 00")));
    EXPECT_EQ(0x6A80, Sw(H("00 05 80 50 03 00 B1 00")));
    EXPECT_EQ(0x6A86, Sw(H("00 05 80 51 03 00 B0 00")));

    // The key file put in force: only its own bytes pass.
    ASSERT_EQ(0x9000, Authenticate(kTransferKey, 0));
    CreateFile("1D 3FFF 0044 10 01E0E0 000000000000 000000000000");
    ASSERT_EQ(0x9000, SendSecure(H("84 D4 80 00 1C"),
                                 WithChecksum(H("08 01 00 00 AB 00 00 08"), kMfKey), kTransferKey));
    const struct {
        const char* data;
        uint16_t sw;
    } inForce[] = {
        {"3FFF 0200 0000 0000", 0x6A80},
        {"3FFF 0100 0000 0001", 0x6A80},
        {"3FFD 0100 0000 0000", 0x6A82},
        {"3FFF 0100 0000 0000", 0x9000},
    };
    for (const auto& c : inForce) {
        EXPECT_EQ(c.sw, Sw(Cat(H("80 30 01 01 08"), H(c.data)))) << c.data;
    }

    // The plain transfer-key load of model 200: a fixed record but for its checksum byte.
    Make(sim::Chip::kModel200);
    Bytes badChecksum = WithChecksum(H("00 11 00 00 00 00 00 08"), kTransferKey);
    badChecksum[6] ^= 0x01;
    const Bytes refused[] = {
        badChecksum,
        WithChecksum(H("00 12 00 00 00 00 00 08"), kTransferKey),
        WithChecksum(H("00 11 00 00 01 00 00 08"), kTransferKey),
        WithChecksum(H("00 11 00 00 00 00 00 10"), kTransferKey),
    };
    for (const Bytes& data : refused) EXPECT_EQ(0x6A80, Sw(Cat(H("80 B6 80 00 10"), data)));
    EXPECT_EQ(0x6A88, Authenticate(kTransferKey, 0));  // nothing was loaded
    EXPECT_EQ(0x9000, Sw(Cat(H("80 B6 80 00 10"),
                             WithChecksum(H("00 11 00 00 00 00 00 08"), kTransferKey))));
    EXPECT_EQ(0x9000, Authenticate(kTransferKey, 0));
}

TEST_F(ChipTest, BinaryFilesKeepTheirBounds) {
    Make(sim::Chip::kModel100);
    Personalise();
    EXPECT_EQ(0x6A82, Sw(H("00 A4 00 00 02 12 34")));
    EXPECT_EQ(0x6986, Sw(H("00 B0 00 00 10")));
    ASSERT_EQ(0x9000, Sw(H("00 A4 00 00 02 3F FE")));
    Reply r = Send(H("00 B0 00 00 80"));
    EXPECT_EQ(0x9000, r.sw);
    EXPECT_EQ(Bytes(128, 0), r.data);  // new files are zero-filled
    EXPECT_EQ(0x6C1C, Sw(H("00 B0 00 64 40")));
    EXPECT_EQ(0x6B00, Sw(H("00 B0 00 80 01")));

    const Bytes ten(10, 0xAB);
    EXPECT_EQ(0x6B00, Sw(Cat(H("00 D6 00 78 0A"), ten)));  // would end 2 bytes past the file
    r = Send(H("00 B0 00 76 0A"));
    EXPECT_EQ(Bytes(10, 0), r.data);  // nothing of it was written
    EXPECT_EQ(0x9000, Sw(Cat(H("00 D6 00 76 0A"), ten)));
    r = Send(H("00 B0 00 76 0A"));
    EXPECT_EQ(ten, r.data);
    EXPECT_EQ(0x6700, Sw(Cat(H("00 D6 00 00 0B"), ten)));

    ASSERT_EQ(0x9000, Sw(H("00 A4 00 00 02 11 02")));
    EXPECT_EQ(0x6981, Sw(H("00 B0 00 00 10")));
    EXPECT_EQ(0x9000, Sw(H("00 A4 00 00 00")));
    EXPECT_EQ(0x6986, Sw(H("00 B0 00 00 10")));
    // Personalised: no new files.
    EXPECT_EQ(0x6985, Sw(H("80 E0 02 00 15 01 4000 0010 00 000000 000000000000 000000000000")));
}

// The PKCS#1 v1.5 block of type 1 for a SHA-1 digest, 128 bytes.
Bytes SignatureBlock(const Bytes& digest) {
    const Bytes info = Cat(H("30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14"), digest);
    Bytes block = {0x00, 0x01};
    block.resize(128 - info.size() - 1, 0xFF);
    block.push_back(0x00);
    return Cat(block, info);
}

Bytes MpiBytes(gcry_sexp_t key, const char* name, size_t size) {
    gcry_mpi_t m = nullptr;
    EXPECT_EQ(0u, gcry_sexp_extract_param(key, nullptr, name, &m, nullptr));
    Bytes out(size, 0);
    size_t len = 0;
    gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &len, m);
    EXPECT_LE(len, size);
    gcry_mpi_print(GCRYMPI_FMT_USG, out.data() + (size - len), len, &len, m);
    gcry_mpi_release(m);
    return out;
}

bool VerifySha1Signature(const Bytes& modulus, uint32_t exponent, const Bytes& digest,
                         const Bytes& signature) {
    gcry_sexp_t pub = nullptr, sig = nullptr, data = nullptr;
    gcry_mpi_t n = nullptr, s = nullptr, e = gcry_mpi_set_ui(nullptr, exponent);
    gcry_mpi_scan(&n, GCRYMPI_FMT_USG, modulus.data(), modulus.size(), nullptr);
    gcry_mpi_scan(&s, GCRYMPI_FMT_USG, signature.data(), signature.size(), nullptr);
    gcry_sexp_build(&pub, nullptr, "(public-key (rsa (n %m) (e %m)))", n, e);
    gcry_sexp_build(&sig, nullptr, "(sig-val (rsa (s %m)))", s);
    gcry_sexp_build(&data, nullptr, "(data (flags pkcs1) (hash sha1 %b))",
                    static_cast<int>(digest.size()), digest.data());
    const bool ok = gcry_pk_verify(sig, data, pub) == 0;
    gcry_sexp_release(pub);
    gcry_sexp_release(sig);
    gcry_sexp_release(data);
    gcry_mpi_release(n);
    gcry_mpi_release(e);
    gcry_mpi_release(s);
    return ok;
}

TEST_F(ChipTest, OnCardKeyPairSignsForLibgcrypt) {
    Make(sim::Chip::kModel100);
    Personalise();
    EXPECT_EQ(0x6982, Sw(H("80 D0 01 02 00")));
    ASSERT_EQ(0x9000, Verify(1, kUserKey));
    EXPECT_EQ(0x6985, Sw(H("80 02 00 00 00")));  // no generation before it
    EXPECT_EQ(0x6A88, Sw(H("80 D8 61 00 84")));  // no key yet
    ASSERT_EQ(0x9000, Sw(H("80 D0 01 02 00")));
    ASSERT_EQ(0x9000, Sw(H("80 02 00 00 00")));
    EXPECT_EQ(0x6C84, Sw(H("80 D8 61 00 80")));
    Reply r = Send(H("80 D8 61 00 84"));
    ASSERT_EQ(0x9000, r.sw);
    ASSERT_EQ(132u, r.data.size());
    const Bytes wire = Reversed(r.data);  // exponent then modulus, most significant first
    const uint32_t exponent = (wire[0] << 24) | (wire[1] << 16) | (wire[2] << 8) | wire[3];
    const Bytes modulus(wire.begin() + 4, wire.end());
    EXPECT_EQ(65537u, exponent);
    EXPECT_GE(modulus[0], 0x80);  // 1024 bits

    Bytes digest(20);
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), "invoice", 7);
    const Bytes sign = Cat(H("80 F8 82 00 80"), Reversed(SignatureBlock(digest)));
    r = Send(sign);
    ASSERT_EQ(0x9000, r.sw);
    ASSERT_EQ(128u, r.data.size());
    const Bytes signature = Reversed(r.data);
    EXPECT_TRUE(VerifySha1Signature(modulus, exponent, digest, signature));
    Bytes other = digest;
    other[0] ^= 1;
    EXPECT_FALSE(VerifySha1Signature(modulus, exponent, other, signature));
    // The chip's public operation undoes its private one.
    r = Send(Cat(H("80 F6 81 00 80"), Reversed(signature)));
    ASSERT_EQ(0x9000, r.sw);
    EXPECT_EQ(SignatureBlock(digest), Reversed(r.data));
    // Input not below the modulus; a key file without a key; no such file; private use after a
    // reset.
    EXPECT_EQ(0x6A80, Sw(Cat(H("80 F8 82 00 80"), Bytes(128, 0xFF))));
    EXPECT_EQ(0x6A88, Sw(Cat(H("80 F8 86 00 80"), Reversed(SignatureBlock(digest)))));
    EXPECT_EQ(0x6A82, Sw(Cat(H("80 F8 89 00 80"), Reversed(SignatureBlock(digest)))));
    Reset();
    EXPECT_EQ(0x6982, Sw(sign));
    EXPECT_EQ(0x9000, Sw(H("80 D8 61 00 84")));
}

TEST_F(ChipTest, ImportedKeySignsAsLibgcryptDoes) {
    Make(sim::Chip::kModel200);
    Personalise();
    gcry_mpi_t p = nullptr, q = nullptr;
    ASSERT_EQ(0u, gcry_mpi_scan(&p, GCRYMPI_FMT_HEX, kImportedP, 0, nullptr));
    ASSERT_EQ(0u, gcry_mpi_scan(&q, GCRYMPI_FMT_HEX, kImportedQ, 0, nullptr));
    gcry_mpi_t nm = gcry_mpi_new(0), e = gcry_mpi_set_ui(nullptr, 65537), d = gcry_mpi_new(0),
               phi = gcry_mpi_new(0), pm1 = gcry_mpi_new(0), qm1 = gcry_mpi_new(0);
    gcry_mpi_mul(nm, p, q);
    gcry_mpi_sub_ui(pm1, p, 1);
    gcry_mpi_sub_ui(qm1, q, 1);
    gcry_mpi_mul(phi, pm1, qm1);
    ASSERT_TRUE(gcry_mpi_invm(d, e, phi));
    gcry_sexp_t priv = nullptr;
    ASSERT_EQ(
        0u, gcry_sexp_build(&priv, nullptr, "(private-key (rsa (n %m) (e %m) (d %m)))", nm, e, d));
    for (gcry_mpi_t m : {nm, e, phi, pm1, qm1}) gcry_mpi_release(m);
    const Bytes n = MpiBytes(priv, "n", 128);
    gcry_mpi_t t = gcry_mpi_new(0), parts[5];
    for (gcry_mpi_t& m : parts) m = gcry_mpi_new(0);
    gcry_mpi_set(parts[0], p);
    gcry_mpi_set(parts[1], q);
    gcry_mpi_sub_ui(t, p, 1);
    gcry_mpi_mod(parts[2], d, t);
    gcry_mpi_sub_ui(t, q, 1);
    gcry_mpi_mod(parts[3], d, t);
    ASSERT_TRUE(gcry_mpi_invm(parts[4], q, p));

    ASSERT_EQ(0x9000, Verify(1, kUserKey));
    EXPECT_EQ(0x9000, Sw(Cat(H("80 D2 41 02 80"), Reversed(n))));
    EXPECT_EQ(0x9000, Sw(Cat(H("80 D2 41 01 04"), H("01 00 01 00"))));
    const uint8_t tags[5] = {0x10, 0x20, 0x40, 0x80, 0xF0};
    for (size_t i = 0; i < 5; ++i) {
        Bytes comp(64, 0);
        size_t len = 0;
        gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &len, parts[i]);
        gcry_mpi_print(GCRYMPI_FMT_USG, comp.data() + (64 - len), len, &len, parts[i]);
        if (i == 2) {
            EXPECT_EQ(0x6A88, Sw(Cat(H("80 F8 82 00 80"), Bytes(128, 1))));  // incomplete key
        }
        EXPECT_EQ(0x9000, Sw(Cat({0x80, 0xD2, 0xC2, tags[i], 0x40}, Reversed(comp))));
    }
    EXPECT_EQ(0x6A86, Sw(Cat(H("80 D2 C2 30 40"), Bytes(64, 0))));
    for (gcry_mpi_t& m : parts) gcry_mpi_release(m);
    gcry_mpi_release(t);
    gcry_mpi_release(d);
    gcry_mpi_release(p);
    gcry_mpi_release(q);

    Bytes digest(20);
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), "abc", 3);
    Reply r = Send(Cat(H("80 F8 82 00 80"), Reversed(SignatureBlock(digest))));
    ASSERT_EQ(0x9000, r.sw);
    gcry_sexp_t data = nullptr, sig = nullptr;
    // Unblinded: blinding would draw on libgcrypt's generator.
    gcry_sexp_build(&data, nullptr, "(data (flags pkcs1 no-blinding) (hash sha1 %b))", 20,
                    digest.data());
    ASSERT_EQ(0u, gcry_pk_sign(&sig, data, priv));
    EXPECT_EQ(MpiBytes(sig, "s", 128), Reversed(r.data));
    r = Send(H("80 D8 61 00 84"));
    EXPECT_EQ(Cat(Reversed(n), H("01 00 01 00")), r.data);
    gcry_sexp_release(data);
    gcry_sexp_release(sig);
    gcry_sexp_release(priv);
}

TEST_F(ChipTest, SerializedChipCarriesOnWhereItStopped) {
    Make(sim::Chip::kModel100, true);
    Personalise();
    ASSERT_EQ(0x9000, Verify(1, kUserKey));
    EXPECT_EQ(0x63C2, Verify(3, H("00 00 00 00 00 00 00 00")));
    chip.commandFaults().push_back({H("80 E0"), 0x6A84});
    const Bytes ch = Challenge();

    Bytes image;
    chip.Serialize(&image);
    sim::Chip copy;
    ASSERT_TRUE(sim::Chip::Deserialize(image.data(), image.size(), &copy));
    Bytes again;
    copy.Serialize(&again);
    EXPECT_EQ(image, again);
    EXPECT_EQ(chip.Describe(), copy.Describe());
    chip = copy;
    // The challenge issued before storing serves the command after loading.
    EXPECT_EQ(0x9000, Sw(Cat(H("00 82 01 00 08"), Des(kMfKey, ch))));
    EXPECT_EQ(0x6A84, Sw(H("80 E0 02 00 15 01 4000 0010 00 000000 000000000000 000000000000")));
    EXPECT_EQ(0x63C1, Verify(3, H("00 00 00 00 00 00 00 00")));

    sim::Chip untouched;
    for (size_t cut : {size_t{0}, size_t{7}, image.size() / 2, image.size() - 1}) {
        EXPECT_FALSE(sim::Chip::Deserialize(image.data(), cut, &untouched)) << cut;
    }
    Bytes longer = Cat(image, {0x00});
    EXPECT_FALSE(sim::Chip::Deserialize(longer.data(), longer.size(), &untouched));
    Bytes badVersion = image;
    badVersion[8] = 0x7F;
    EXPECT_FALSE(sim::Chip::Deserialize(badVersion.data(), badVersion.size(), &untouched));
}

TEST_F(ChipTest, ProvisionedTransferKeyIsTheOneDerivedFromTheConfiguration) {
    sim::CardKeyMaterial material;
    ASSERT_TRUE(sim::LoadCardKeyMaterial(CardKeysPath(), &material));
    const Bytes wrapping(material.wrappingKey, material.wrappingKey + 8);
    const Bytes wrapped(material.wrappedTransferMaster, material.wrappedTransferMaster + 8);
    for (bool placeholder : {false, true}) {
        ASSERT_TRUE(sim::Chip::CreateBlank(sim::Chip::kModel100, kSerial, placeholder, &chip));
        EXPECT_EQ(0x6A88, Authenticate(kTransferKey, 0));
        ASSERT_TRUE(chip.ProvisionTransferKey(material));
        Bytes atr = chip.Reset();
        const Bytes atrSerial(atr.begin() + 5, atr.begin() + 13);
        const Bytes key = Des(Des(wrapping, wrapped, false), atrSerial);
        EXPECT_EQ(0x9000, Authenticate(key, 0));
        if (placeholder) {
            // The libraries derive from the serial they see, the placeholder.
            const Bytes fromReal = Des(Des(wrapping, wrapped, false), Bytes(kSerial, kSerial + 8));
            EXPECT_EQ(0x6300, Authenticate(fromReal, 0));
        }
    }
    sim::CardKeyMaterial none;
    EXPECT_FALSE(sim::LoadCardKeyMaterial(CardKeysPath() + ".missing", &none));
}

}  // namespace
