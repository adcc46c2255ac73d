// Card key material as the issuing side holds it, and the derivations that make a card's keys from
// it. The chip only stores keys; these let a token be issued so that the libraries agree with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct CardKeyMaterial {
    uint8_t wrappingKey[8] = {};
    uint8_t wrappedTransferMaster[8] = {};
    uint8_t wrappedMfMaster[8] = {};
    uint8_t wrappedTsMaster[8] = {};
    uint8_t transportMaster[8] = {};
    ~CardKeyMaterial();
};

// Reads card_key_wrapping_key, card_wrapped_transfer_master, card_wrapped_mf_master,
// card_wrapped_ts_master and card_transport_master_key (16 hex digits each) from a "name = value"
// file; other names and '#' lines are ignored. False when the file cannot be read or one of the
// five is missing or malformed.
bool LoadCardKeyMaterial(const std::string& path, CardKeyMaterial* out);

// DES_E(serial) under DES_D(wrapped) under the wrapping key.
void DeriveCardKey(const CardKeyMaterial& m, const uint8_t wrapped[8], const uint8_t serial[8],
                   uint8_t out[8]);
// DES_E(serial) under the transport master key.
void DeriveTransportKey(const CardKeyMaterial& m, const uint8_t serial[8], uint8_t out[8]);

// Single-DES block operations (libgcrypt), shared by the chip and its key derivations.
void DesEncryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
void DesDecryptBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

// Zeroes secrets in a way the compiler keeps.
void Wipe(void* p, size_t n);

// Prepares libgcrypt once per process; every entry of the simulator calls it.
void InitCrypto();

}  // namespace sim
