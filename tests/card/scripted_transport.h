#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "card/card_transport.h"

// A card transport driven by a script: the exact exchanges a test expects, in order, each with
// the card's answer. Linking this library supplies ResetCard, TransmitToCard, ResetCardToRecord
// and GetReaderType, so anything built on the card library can be driven by it.
//
// Any call that differs from the next scripted step (kind, handle or command bytes), any call
// beyond the script and any step left over when the script is destroyed fails the running test.
// One script is active at a time: the one most recently constructed and not yet destroyed.
namespace cardtest {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex text, blanks ignored ("00 A4 00 00 02 3F FE").
Bytes HexBytes(const std::string& hex);
// Upper-case hex text with a blank between bytes.
std::string HexText(const Bytes& bytes);
std::string HexText(const std::uint8_t* bytes, std::size_t n);

// Results the script itself answers with. They lie among no result codes of the system.
constexpr int kUnexpectedCall = 2098;  // the call did not match the script (the test fails)
constexpr int kReplyTooLong = 2099;    // a scripted reply or answer above the caller's capacity

class CScriptedTransport {
public:
    // Every call must carry this device handle.
    explicit CScriptedTransport(int handle = 1);
    ~CScriptedTransport();
    CScriptedTransport(const CScriptedTransport&) = delete;
    CScriptedTransport& operator=(const CScriptedTransport&) = delete;

    // TransmitToCard of exactly this command gets the reply data and the status word. In a text
    // command "??" matches any byte (for bytes a test cannot know, such as random padding).
    CScriptedTransport& Expect(const std::string& command, const std::string& reply,
                               int statusWord);
    CScriptedTransport& Expect(const Bytes& command, const Bytes& reply, int statusWord);
    // TransmitToCard of this command fails with a host error code; the reply length is left.
    CScriptedTransport& ExpectError(const std::string& command, int error);
    // ResetCard gives this answer to reset, or fails with a non-zero result.
    CScriptedTransport& ExpectReset(const std::string& atr, int result = 0);
    // ResetCardToRecord fills the record with this answer to reset, or fails.
    CScriptedTransport& ExpectResetToRecord(const std::string& atr, int result = 0);
    // GetReaderType gives this type, or fails.
    CScriptedTransport& ExpectReaderType(int type, int result = 0);

    // Every command received by TransmitToCard, in order, matched or not.
    const std::vector<Bytes>& Sent() const { return sent; }
    std::size_t Pending() const { return steps.size(); }
    // Fails the test for each step still pending and forgets them.
    void VerifyAndClear();

    // The transport entry points forward here.
    int OnReset(int handle, unsigned char* atr, unsigned* atrLen);
    int OnTransmit(int handle, const unsigned char* cmd, int cmdLen, unsigned char* resp,
                   unsigned* respLen);
    int OnResetToRecord(int handle, AtrRecord* record);
    int OnReaderType(int handle, int* type);

    static CScriptedTransport* Active();

private:
    enum class Kind { kTransmit, kReset, kResetToRecord, kReaderType };
    struct Step {
        Kind kind;
        std::vector<int> command;  // bytes, -1 for any byte
        Bytes reply;               // reply data or answer to reset
        int result;                // status word, host error or reader type result
        int value;                 // reader type
        bool transportError;
    };

    bool TakeStep(Kind kind, int handle, Step* step, const std::string& detail);
    static const char* KindName(Kind kind);
    static std::string PatternText(const std::vector<int>& pattern);

    const int handle;
    std::deque<Step> steps;
    std::vector<Bytes> sent;
    CScriptedTransport* previous;
};

}  // namespace cardtest
