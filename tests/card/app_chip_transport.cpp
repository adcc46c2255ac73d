#include "app_chip_transport.h"

#include <cstring>

#include "card/card_transport.h"

namespace apptest {
namespace {

CChipTransport* active = nullptr;
constexpr int kNoDevice = 2010;
constexpr int kReplyTooLong = 2060;
constexpr int kResetRefused = 3010;

CChipTransport* For(int handle) {
    return active && handle == CChipTransport::kHandle ? active : nullptr;
}

int StatusOf(const std::vector<std::uint8_t>& answer) {
    return answer[answer.size() - 2] << 8 | answer[answer.size() - 1];
}

}  // namespace

CChipTransport::CChipTransport(sim::Chip* chip) : chip(chip), previous(active) {
    active = this;
}
CChipTransport::~CChipTransport() {
    active = previous;
}
CChipTransport* CChipTransport::Active() {
    return active;
}

}  // namespace apptest

using apptest::For;

int PLATFORM_STDCALL ResetCard(int handle, unsigned char* atr, unsigned* atrLen) {
    apptest::CChipTransport* t = For(handle);
    if (!t || !atr || !atrLen) return apptest::kNoDevice;
    const std::vector<std::uint8_t> answer = t->chip->Reset();
    if (apptest::StatusOf(answer) != 0x9000) return apptest::kResetRefused;
    const unsigned n = static_cast<unsigned>(answer.size() - 2);
    if (n > *atrLen) return apptest::kReplyTooLong;
    std::memcpy(atr, answer.data(), n);
    *atrLen = n;
    return 0;
}

int PLATFORM_STDCALL TransmitToCard(int handle, const unsigned char* cmd, int cmdLen,
                                    unsigned char* resp, unsigned* respLen) {
    apptest::CChipTransport* t = For(handle);
    if (!t || !cmd || cmdLen <= 0 || !resp || !respLen) return apptest::kNoDevice;
    ++t->commands;
    const std::vector<std::uint8_t> answer =
        t->chip->Transmit(cmd, static_cast<std::size_t>(cmdLen));
    const unsigned n = static_cast<unsigned>(answer.size() - 2);
    if (n > *respLen) return apptest::kReplyTooLong;
    std::memcpy(resp, answer.data(), n);
    *respLen = n;
    return apptest::StatusOf(answer);
}

int PLATFORM_STDCALL ResetCardToRecord(int handle, AtrRecord* record) {
    unsigned len = sizeof record->atr;
    const int rc = ResetCard(handle, record->atr, &len);
    if (rc != 0) return rc;
    record->atrLen = static_cast<std::uint8_t>(len);
    record->atrFlag = 0;
    return 0;
}

int PLATFORM_STDCALL GetReaderType(int handle, int* type) {
    if (!For(handle) || !type) return apptest::kNoDevice;
    *type = apptest::CChipTransport::kReaderType;
    return 0;
}
