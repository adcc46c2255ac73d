#include "card/scripted_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace cardtest {

namespace {

CScriptedTransport* activeScript = nullptr;

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Byte values of hex text; -1 stands for "??" where wildcards are allowed.
std::vector<int> ParsePattern(const std::string& hex, bool allowWildcard) {
    std::vector<int> out;
    std::string digits;
    for (char c : hex) {
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() % 2 != 0) {
        ADD_FAILURE() << "odd number of hex digits in \"" << hex << "\"";
        return out;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (allowWildcard && digits[i] == '?' && digits[i + 1] == '?') {
            out.push_back(-1);
            continue;
        }
        const int high = DigitValue(digits[i]);
        const int low = DigitValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            ADD_FAILURE() << "bad hex text \"" << hex << "\"";
            return {};
        }
        out.push_back(high * 16 + low);
    }
    return out;
}

std::vector<int> ExactPattern(const Bytes& bytes) {
    return std::vector<int>(bytes.begin(), bytes.end());
}

bool Matches(const std::vector<int>& pattern, const unsigned char* cmd, std::size_t n) {
    if (pattern.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (pattern[i] >= 0 && pattern[i] != cmd[i]) return false;
    }
    return true;
}

}  // namespace

Bytes HexBytes(const std::string& hex) {
    const std::vector<int> pattern = ParsePattern(hex, false);
    return Bytes(pattern.begin(), pattern.end());
}

std::string HexText(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof(digits), i == 0 ? "%02X" : " %02X", bytes[i]);
        out += digits;
    }
    return out;
}

std::string HexText(const Bytes& bytes) {
    return HexText(bytes.data(), bytes.size());
}

CScriptedTransport::CScriptedTransport(int handle) : handle(handle), previous(activeScript) {
    activeScript = this;
}

CScriptedTransport::~CScriptedTransport() {
    VerifyAndClear();
    activeScript = previous;
}

CScriptedTransport* CScriptedTransport::Active() {
    return activeScript;
}

CScriptedTransport& CScriptedTransport::Expect(const std::string& command, const std::string& reply,
                                               int statusWord) {
    steps.push_back(
        {Kind::kTransmit, ParsePattern(command, true), HexBytes(reply), statusWord, 0, false});
    return *this;
}

CScriptedTransport& CScriptedTransport::Expect(const Bytes& command, const Bytes& reply,
                                               int statusWord) {
    steps.push_back({Kind::kTransmit, ExactPattern(command), reply, statusWord, 0, false});
    return *this;
}

CScriptedTransport& CScriptedTransport::ExpectError(const std::string& command, int error) {
    steps.push_back({Kind::kTransmit, ParsePattern(command, true), {}, error, 0, true});
    return *this;
}

CScriptedTransport& CScriptedTransport::ExpectReset(const std::string& atr, int result) {
    steps.push_back({Kind::kReset, {}, HexBytes(atr), result, 0, result != 0});
    return *this;
}

CScriptedTransport& CScriptedTransport::ExpectResetToRecord(const std::string& atr, int result) {
    const Bytes answer = HexBytes(atr);
    if (answer.size() > sizeof(AtrRecord::atr)) {
        ADD_FAILURE() << "an answer to reset of " << answer.size() << " bytes has no record";
    }
    steps.push_back({Kind::kResetToRecord, {}, answer, result, 0, result != 0});
    return *this;
}

CScriptedTransport& CScriptedTransport::ExpectReaderType(int type, int result) {
    steps.push_back({Kind::kReaderType, {}, {}, result, type, result != 0});
    return *this;
}

void CScriptedTransport::VerifyAndClear() {
    for (const Step& step : steps) {
        ADD_FAILURE() << "scripted " << KindName(step.kind) << " never happened"
                      << (step.kind == Kind::kTransmit ? ": " + PatternText(step.command) : "");
    }
    steps.clear();
}

const char* CScriptedTransport::KindName(Kind kind) {
    switch (kind) {
        case Kind::kTransmit:
            return "TransmitToCard";
        case Kind::kReset:
            return "ResetCard";
        case Kind::kResetToRecord:
            return "ResetCardToRecord";
        case Kind::kReaderType:
            return "GetReaderType";
    }
    return "?";
}

std::string CScriptedTransport::PatternText(const std::vector<int>& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char digits[4];
        if (pattern[i] < 0) {
            std::snprintf(digits, sizeof(digits), i == 0 ? "??" : " ??");
        } else {
            std::snprintf(digits, sizeof(digits), i == 0 ? "%02X" : " %02X", pattern[i]);
        }
        out += digits;
    }
    return out;
}

bool CScriptedTransport::TakeStep(Kind kind, int callHandle, Step* step,
                                  const std::string& detail) {
    if (steps.empty()) {
        ADD_FAILURE() << "unscripted " << KindName(kind) << detail;
        return false;
    }
    *step = steps.front();
    steps.pop_front();
    if (step->kind != kind) {
        ADD_FAILURE() << "expected " << KindName(step->kind) << ", got " << KindName(kind)
                      << detail;
        return false;
    }
    if (callHandle != handle) {
        ADD_FAILURE() << KindName(kind) << " with device handle " << callHandle << ", expected "
                      << handle << detail;
        return false;
    }
    return true;
}

int CScriptedTransport::OnReset(int callHandle, unsigned char* atr, unsigned* atrLen) {
    Step step;
    if (!TakeStep(Kind::kReset, callHandle, &step, "")) return kUnexpectedCall;
    if (step.transportError) return step.result;
    if (atr == nullptr || atrLen == nullptr) {
        ADD_FAILURE() << "ResetCard without a buffer";
        return kUnexpectedCall;
    }
    if (step.reply.size() > *atrLen) return kReplyTooLong;
    if (!step.reply.empty()) std::memcpy(atr, step.reply.data(), step.reply.size());
    *atrLen = static_cast<unsigned>(step.reply.size());
    return 0;
}

int CScriptedTransport::OnTransmit(int callHandle, const unsigned char* cmd, int cmdLen,
                                   unsigned char* resp, unsigned* respLen) {
    if (cmd == nullptr || cmdLen <= 0 || cmdLen > 255 || resp == nullptr || respLen == nullptr) {
        ADD_FAILURE() << "TransmitToCard with bad arguments (length " << cmdLen << ")";
        return kUnexpectedCall;
    }
    sent.emplace_back(cmd, cmd + cmdLen);
    Step step;
    if (!TakeStep(Kind::kTransmit, callHandle, &step, "; command " + HexText(sent.back()))) {
        return kUnexpectedCall;
    }
    if (!Matches(step.command, cmd, static_cast<std::size_t>(cmdLen))) {
        ADD_FAILURE() << "command differs from the script\n  expected: "
                      << PatternText(step.command) << "\n  actual:   " << HexText(sent.back());
        return kUnexpectedCall;
    }
    if (step.transportError) return step.result;
    if (step.reply.size() > *respLen) return kReplyTooLong;
    if (!step.reply.empty()) std::memcpy(resp, step.reply.data(), step.reply.size());
    *respLen = static_cast<unsigned>(step.reply.size());
    return step.result;
}

int CScriptedTransport::OnResetToRecord(int callHandle, AtrRecord* record) {
    Step step;
    if (!TakeStep(Kind::kResetToRecord, callHandle, &step, "")) return kUnexpectedCall;
    if (step.transportError) return step.result;
    if (record == nullptr) {
        ADD_FAILURE() << "ResetCardToRecord without a record";
        return kUnexpectedCall;
    }
    const std::size_t n = std::min(step.reply.size(), sizeof(record->atr));
    if (n > 0) std::memcpy(record->atr, step.reply.data(), n);
    record->atrLen = static_cast<std::uint8_t>(n);
    record->atrFlag = 0;
    return 0;
}

int CScriptedTransport::OnReaderType(int callHandle, int* type) {
    Step step;
    if (!TakeStep(Kind::kReaderType, callHandle, &step, "")) return kUnexpectedCall;
    if (step.transportError) return step.result;
    if (type == nullptr) {
        ADD_FAILURE() << "GetReaderType without an output";
        return kUnexpectedCall;
    }
    *type = step.value;
    return 0;
}

}  // namespace cardtest

namespace {

cardtest::CScriptedTransport* ActiveOrFail(const char* call) {
    cardtest::CScriptedTransport* script = cardtest::CScriptedTransport::Active();
    if (script == nullptr) ADD_FAILURE() << call << " without a scripted transport";
    return script;
}

}  // namespace

int PLATFORM_STDCALL ResetCard(int handle, unsigned char* atr, unsigned* atrLen) {
    cardtest::CScriptedTransport* script = ActiveOrFail("ResetCard");
    return script != nullptr ? script->OnReset(handle, atr, atrLen) : cardtest::kUnexpectedCall;
}

int PLATFORM_STDCALL TransmitToCard(int handle, const unsigned char* cmd, int cmdLen,
                                    unsigned char* resp, unsigned* respLen) {
    cardtest::CScriptedTransport* script = ActiveOrFail("TransmitToCard");
    return script != nullptr ? script->OnTransmit(handle, cmd, cmdLen, resp, respLen)
                             : cardtest::kUnexpectedCall;
}

int PLATFORM_STDCALL ResetCardToRecord(int handle, AtrRecord* record) {
    cardtest::CScriptedTransport* script = ActiveOrFail("ResetCardToRecord");
    return script != nullptr ? script->OnResetToRecord(handle, record) : cardtest::kUnexpectedCall;
}

int PLATFORM_STDCALL GetReaderType(int handle, int* type) {
    cardtest::CScriptedTransport* script = ActiveOrFail("GetReaderType");
    return script != nullptr ? script->OnReaderType(handle, type) : cardtest::kUnexpectedCall;
}
