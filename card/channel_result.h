#pragma once

// Result codes of the APDU channel. Transport errors and card status words (SW1 0x60 to 0x9F in
// bits 15-8) travel in the same integer and never coincide with these.
namespace channelresult {

constexpr int kOk = 0;
constexpr int kStatusOk = 0x9000;            // success of the sends that return the status word
constexpr int kBadArgument = 51000;          // null, zero, too long, or (Skelwick) handle 0
constexpr int kChallengeWarning = 51010;     // GET CHALLENGE answered 62 00
constexpr int kChallengeFailed = 51020;      // GET CHALLENGE failed in any other way
constexpr int kReplyTooLong = 51030;         // the reply does not fit the caller's buffer
constexpr int kSelectFailed = 51040;         // SELECT failed
constexpr int kReadFailed = 51050;           // READ BINARY failed (other than 6Cxx)
constexpr int kNoVerifyCommand = 51060;      // this channel cannot build a VERIFY command
constexpr int kVerifyFailed = 51070;         // VERIFY refused
constexpr int kPinBlocked = 51080;           // VERIFY answered 69 83
constexpr int kUpdateFailed = 51090;         // UPDATE BINARY failed
constexpr int kExternalAuthFailed = 51100;   // EXTERNAL AUTHENTICATE failed
constexpr int kVendorCommandFailed = 51130;  // the vendor command 00 05 failed

}  // namespace channelresult
