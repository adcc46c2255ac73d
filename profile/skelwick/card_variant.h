#pragma once

namespace card_variant {

// Data bytes per READ BINARY and UPDATE BINARY when a whole file is read or written.
constexpr unsigned char kFileChunk = 128;
// Device handle 0 stands for no device and is refused before any exchange.
constexpr bool kRefuseZeroHandle = true;

// The application reads the answer to reset afresh (a card reset) whenever it needs the card
// serial, instead of keeping the one parsed when the card object was made.
constexpr bool kCardReadsAtrAfresh = false;
// The card factory is built when the library loads rather than on its first use.
constexpr bool kCardFactoryBuiltAtLoad = true;
// The on-card RSA encryption and decryption (they need the type-2 block encoder).
constexpr bool kCardFullOperationSet = true;

}  // namespace card_variant
