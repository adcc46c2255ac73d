#pragma once

class IAbstractCSPSmartCard;

// Picks the card application by the chip's answer to the probe BF C8 00 00 09 and builds the
// card object around it. Stateless; one instance per deliverable (card_variant.h says when it is
// built).
class CSmartCardFactory {
public:
    static CSmartCardFactory& Instance();
    virtual ~CSmartCardFactory() = default;

    // Null when the probe fails, names no known application or memory runs out; the caller owns
    // the card object. The first form is the query library's: the application reads the answer
    // to reset afresh when it needs it. The second is the control's: atr is the answer to reset
    // read at connect time, parsed once.
    IAbstractCSPSmartCard* CreateCard(int handle);
    IAbstractCSPSmartCard* CreateCard(int handle, const unsigned char* atr, int atrLen);
    // A new CNullCSPSmartCard (null only when memory runs out).
    IAbstractCSPSmartCard* CreateNullCard();
};
