#include "card/card_factory.h"

#include <memory>
#include <new>

#include "card/card_models.h"
#include "card/card_transport.h"
#include "card/csp_card.h"
#include "card_variant.h"

namespace {

IAbstractCSPSmartCard* Build(int handle, const unsigned char* atr, int atrLen) {
    static const unsigned char kProbe[5] = {0xBF, 0xC8, 0x00, 0x00, 0x09};
    unsigned char reply[512] = {};
    unsigned int replyLen = sizeof reply;
    if (TransmitToCard(handle, kProbe, sizeof kProbe, reply, &replyLen) != 0x9000) return nullptr;
    try {
        std::unique_ptr<ICSPICApp> app;
        switch (reply[1]) {
            case 0x40:
                app = std::make_unique<CXOJ110APP>(handle, atr, atrLen);
                break;
            case 0x50:
                app = std::make_unique<CXOJ130APP>(handle, atr, atrLen);
                break;
            default:
                return nullptr;
        }
        // The card takes the application over only once it is fully built.
        IAbstractCSPSmartCard* card = new CCSPSmartCard(app.get());
        app.release();
        return card;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The control's factory exists from the library's load on.
[[maybe_unused]] const bool factoryBuiltAtLoad =
    card_variant::kCardFactoryBuiltAtLoad && (CSmartCardFactory::Instance(), true);

}  // namespace

CSmartCardFactory& CSmartCardFactory::Instance() {
    static CSmartCardFactory factory;
    return factory;
}

IAbstractCSPSmartCard* CSmartCardFactory::CreateCard(int handle) {
    return Build(handle, nullptr, 0);
}

IAbstractCSPSmartCard* CSmartCardFactory::CreateCard(int handle, const unsigned char* atr,
                                                     int atrLen) {
    return Build(handle, atr, atrLen);
}

IAbstractCSPSmartCard* CSmartCardFactory::CreateNullCard() {
    return new (std::nothrow) CNullCSPSmartCard();
}
