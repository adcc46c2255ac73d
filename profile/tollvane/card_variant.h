#pragma once

namespace card_variant {

// Data bytes per READ BINARY and UPDATE BINARY when a whole file is read or written.
constexpr unsigned char kFileChunk = 64;
// The query library lets a zero device handle reach the transport, which answers it.
constexpr bool kRefuseZeroHandle = false;

// The application reads the answer to reset afresh (a card reset) whenever it needs the card
// serial, instead of keeping the one parsed when the card object was made.
constexpr bool kCardReadsAtrAfresh = true;
// The card factory is built when the library loads rather than on its first use.
constexpr bool kCardFactoryBuiltAtLoad = false;
// The on-card RSA encryption and decryption (they need the type-2 block encoder).
constexpr bool kCardFullOperationSet = false;

}  // namespace card_variant
