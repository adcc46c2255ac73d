#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Independent references for the card application tests: the card key derivation, external
// authentication and secure messaging computed with the chip emulator's DES (libgcrypt), never
// with the project's own crypto.
namespace apptest {

using Bytes = std::vector<std::uint8_t>;

// The settings file of the tests (card key material) and a way to point the libraries at
// another one.
std::string DataFile(const char* name);
void UseSettingsFile(const std::string& path);

// The card keys that the library derives for this card serial from the test material.
struct CardKeys {
    std::uint8_t transfer[8];
    std::uint8_t mf[8];
    std::uint8_t ts[8];
    std::uint8_t transport[8];
};
CardKeys KeysFor(const std::uint8_t serial[8]);

// EXTERNAL AUTHENTICATE of keyId answering challenge under key.
Bytes ExternalAuthCommand(const std::uint8_t key[8], int keyId, const Bytes& challenge);
// The secure form of header (5 bytes) and data under a session key made from challenge and key.
Bytes SecureCommand(const Bytes& header, const Bytes& data, const std::uint8_t key[8],
                    const Bytes& challenge);
// A key record (8 bytes) followed by its key with the XOR checksum in byte 6.
Bytes ChecksummedRecord(const Bytes& record, const std::uint8_t key[8]);
// PKCS#1 v1.5 signature block (type 1) of a SHA-1 digest, 128 bytes.
Bytes Sha1SignatureBlock(const Bytes& digest);
Bytes Reversed(Bytes bytes);
Bytes Concat(const Bytes& a, const Bytes& b);

}  // namespace apptest
