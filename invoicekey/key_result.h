#pragma once

// Result codes of the token object, the invoice ring, the authorisation store and the query
// exports. Codes of the device layer, the card library and the base64 codec pass through them.
namespace keyresult {

constexpr int kOk = 0;
constexpr int kPending = 1;               // an invoice not yet uploaded blocks the operation
constexpr int kNotFound = 10020;          // no such invoice or file; empty ring; unusable ring
constexpr int kBadType = 10030;           // type not known; invoice before the range pending
constexpr int kTooLong = 10040;           // data too long or too short; store full
constexpr int kHidePinRefused = 10070;    // the hidden-area PIN was refused
constexpr int kContainerInvalid = 10210;  // container 1 lacks key or certificate of key spec 2
constexpr int kNoPublicKey = 10220;       // no public-key record stored

}  // namespace keyresult

namespace queryresult {

constexpr int kBackupFile = 11000;        // backup file cannot be made or written completely
constexpr int kNoDevice = 11010;          // no token answers the presence test
constexpr int kNotOpened = 11020;         // OpenDevice has never been called
constexpr int kNullArgument = 11030;      // null pointer from the caller
constexpr int kBackupIncomplete = 11040;  // a counted invoice slot could not be backed up

}  // namespace queryresult
