// The card transport of the card library's targets, answering from the active fake card.
#include <algorithm>
#include <cstring>

#include "card/card_transport.h"
#include "fuzz/fake_card.h"

namespace {

// Host error codes of this transport; they lie among no result codes of the system.
constexpr int kNoCard = 3001;
constexpr int kTooLong = 3002;
constexpr int kHostFailure = 3003;

}  // namespace

// On entry *atrLen is the capacity, on success the length; a failure leaves it unchanged.
int PLATFORM_STDCALL ResetCard(int, unsigned char* atr, unsigned* atrLen) {
    FakeCard* card = FakeCard::active;
    if (!card) return kNoCard;
    // An exhausted input reads as 0, so from then on each reset fails here.
    if (card->Input().Pick(32) == 0) return kHostFailure;
    const std::vector<std::uint8_t> answer = card->AnswerToReset();
    if (!atrLen) return kHostFailure;
    if (answer.size() > *atrLen) return kTooLong;
    if (!answer.empty()) std::memcpy(atr, answer.data(), answer.size());
    *atrLen = static_cast<unsigned>(answer.size());
    return 0;
}

int PLATFORM_STDCALL TransmitToCard(int, const unsigned char* cmd, int cmdLen, unsigned char* resp,
                                    unsigned* respLen) {
    FakeCard* card = FakeCard::active;
    if (!card) return kNoCard;
    // Checked before the cast below, which would turn a negative length into a huge one. Answer
    // checks the upper limit.
    FUZZ_CHECK(cmdLen > 0 && respLen != nullptr);
    if (card->Input().Pick(64) == 0) return kHostFailure;
    std::vector<std::uint8_t> reply;
    const int sw = card->Answer(cmd, static_cast<unsigned>(cmdLen), &reply);
    // Tested before the copy, so resp is never overrun. The card has already acted by now: a file
    // selected by this command stays selected.
    if (reply.size() > *respLen) return kTooLong;
    if (!reply.empty()) std::memcpy(resp, reply.data(), reply.size());
    *respLen = static_cast<unsigned>(reply.size());
    // The card's status word is the result, so success is 0x9000 here, not 0 as for the resets.
    return sw;
}

int PLATFORM_STDCALL ResetCardToRecord(int, AtrRecord* record) {
    FakeCard* card = FakeCard::active;
    if (!card) return kNoCard;
    if (card->Input().Pick(32) == 0) return kHostFailure;
    std::vector<std::uint8_t> answer = card->AnswerToReset();
    // A long answer is cut to the record's field, where ResetCard would refuse it.
    answer.resize(std::min<std::size_t>(answer.size(), sizeof record->atr));
    if (!answer.empty()) std::memcpy(record->atr, answer.data(), answer.size());
    record->atrLen = static_cast<std::uint8_t>(answer.size());
    record->atrFlag = 0;
    return 0;
}

int PLATFORM_STDCALL GetReaderType(int, int* type) {
    FakeCard* card = FakeCard::active;
    if (!card) return kNoCard;
    *type = card->Input().Byte();
    return 0;
}
