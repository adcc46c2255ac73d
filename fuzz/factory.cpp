// The card factory of one deliverable: the probe's reply picks the application, and the card
// object it makes reports itself within its record's bounds.
#include <cstring>
#include <memory>

#include "card/card_factory.h"
#include "card/csp_card.h"
#include "fuzz/fake_card.h"

// Both ways of making a card are tried, and an input for which the factory makes none is accepted.
// Later checks apply only to calls that report success.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    CSmartCardFactory& factory = CSmartCardFactory::Instance();
    const int handle = static_cast<int>(in.Pick(3));
    std::unique_ptr<IAbstractCSPSmartCard> made;
    if (in.Flag()) {
        made.reset(factory.CreateCard(handle));
    } else {
        // At most 59 bytes, and fewer or none when the input runs out.
        const std::vector<std::uint8_t> atr = in.Bytes(in.Pick(60));
        made.reset(factory.CreateCard(handle, atr.data(), static_cast<int>(atr.size())));
    }
    if (!made) return 0;
    FUZZ_CHECK(made->GetHandle() == handle);
    CardInfo info;
    // The fill keeps a field the call leaves unwritten from passing as a zero; both capacities
    // must be set after it.
    std::memset(&info, 0xA5, sizeof info);
    info.labelLen = sizeof info.label;
    info.serialLen = sizeof info.serial;
    if (made->GetCardInfo(&info) == 0) {
        FUZZ_CHECK(info.serialLen == 8);
        if (info.state == 4) FUZZ_CHECK(info.labelLen >= 0 && info.labelLen <= 128);
    }
    unsigned char serial[16];
    // 0 to 16, so the capacity told never exceeds serial. The call overwrites len, hence the copy
    // in capacity.
    int len = static_cast<int>(in.Pick(17));
    const int capacity = len;
    unsigned char* out = in.Flag() ? serial : nullptr;
    // Without a buffer only the range 1 to 20 is checked; with one, the length must fit the
    // capacity too.
    if (made->GetCardSerial(out, &len) == 0)
        FUZZ_CHECK(len >= 1 && len <= 20 && (!out || len <= capacity));
    return 0;
}
