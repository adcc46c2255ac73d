#pragma once

// Result codes of the card application layer: card applications, key containers, card objects.
// Errors of the channel (51xxx), the crypto primitives (50xxx) and the card transport pass
// through these layers unchanged; a few operations return the card's status word itself.
namespace appresult {

constexpr int kOk = 0;
constexpr int kBadArgument = 52000;        // null or zero argument, key spec not 1 or 2
constexpr int kNoCard = 52070;             // the null card: no card for this handle
constexpr int kPinBlocked = 52090;         // CHANGE PIN answered 69 83
constexpr int kChangePinFailed = 52100;    // any other CHANGE PIN failure
constexpr int kUnblockFailed = 52110;      // the unblock command failed
constexpr int kStateUnreadable = 52120;    // card state not readable
constexpr int kStateEight = 52130;         // card state 8
constexpr int kStateZero = 52140;          // card state 0
constexpr int kSelectMFFailed = 52150;     // SELECT of the master file failed
constexpr int kEraseFailed = 52160;        // erase of a personalised card failed
constexpr int kStateUnsupported = 52170;   // state 2 or one outside the table
constexpr int kFileSystemFailed = 52180;   // building the file system failed after the erase
constexpr int kFormatAuthFailed = 52190;   // reset or external authentication before the keys
constexpr int kWriteKeysFailed = 52200;    // a key record was not accepted
constexpr int kEndCommandFailed = 52300;   // the end-of-personalisation command failed
constexpr int kTransferKeyFailed = 52310;  // transfer key load failed; EnsureState's odd state
constexpr int kNoMemory = 52320;           // an allocation failed
constexpr int kDualBlock0Failed = 52330;
constexpr int kDualBlock1Failed = 52340;
constexpr int kGenerateFailed = 52350;     // first key generation command failed
constexpr int kGenerateEndFailed = 52360;  // second key generation command failed
constexpr int kExportFailed = 52370;       // public key export failed or came back short
constexpr int kRsaExchangeFailed = 52380;  // on-card RSA exchange failed
constexpr int kNoSuchContainer = 52390;    // the null container
constexpr int kNoContainer = 52400;        // no container made, free or of that name
constexpr int kBufferTooSmall = 52410;     // the caller's buffer cannot hold the result
constexpr int kSignatureMismatch = 52420;  // the card's result differs from the encoding
constexpr int kNoCertificate = 52440;      // certFlag of the key spec not set
constexpr int kCompressFailed = 52460;
constexpr int kDecompressFailed = 52470;
constexpr int kUnblockRefused = 52510;     // unblock answered 69 85
constexpr int kBadCertificate = 52520;     // certificate unparsable or serial unusable
constexpr int kChipSerialFailed = 52530;   // the chip did not give its own serial
constexpr int kNoCardKeyMaterial = 52550;  // card key material missing or malformed in settings

}  // namespace appresult
