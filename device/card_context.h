#pragma once

#include <memory>

#include "card/csp_card.h"
#include "card/element_list.h"

// One card object per device handle for the card session; PINs become PIN keys on the way to
// the card. Every operation but Attach answers 52070 for a handle without a card object.
class CSmartCardContext {
public:
    CSmartCardContext();
    virtual ~CSmartCardContext();
    CSmartCardContext(const CSmartCardContext&) = delete;
    CSmartCardContext& operator=(const CSmartCardContext&) = delete;

    // Probes the chip and keeps the card object that the factory made for it (52320: none).
    int Attach(int handle);
    int Detach(int handle);
    int VerifyPin(int handle, const char* pin, int pinLen, int pinRef, int* retries);
    int ChangePin(int handle, const char* oldPin, int oldLen, const char* newPin, int newLen,
                  int pinRef, int* retries);
    int GenRandom(int handle, unsigned char* buf, int len);
    int GetATR(int handle, unsigned char* buf, unsigned* len);
    int ExportPublicKey(int handle, int container, int keySpec, PublicKeyBlob* out);
    int GetContainerInfo(int handle, int container, ConInfo* out);
    int Sign(int handle, int container, int encoding, int keySpec, const unsigned char* in,
             int inLen, unsigned char* out, int* outLen);
    int OpenContainer(int handle, const char* name, int* number);
    int ContainerNoOperation(int handle, int* number);
    int EnumContainers(int handle, char* buf, int* len);
    int ReadCertificate(int handle, int container, int keySpec, unsigned char* buf, int* len);
    int GetCardInfo(int handle, CardInfo* out);
    int ContainerExists(int handle, const char* name, int* exists);
    int AllContainersNamed(int handle, int* result);
    int GetCertSerial(int handle, int container, int keySpec, char* out, int* len);
    int GetCardSerial(int handle, unsigned char* out, int* len);

private:
    template <typename... Params, typename... Args>
    int Forward(int handle, int (IAbstractCSPSmartCard::*operation)(Params...), Args... args);

    // Declared first: the list hands it out and must go before it.
    std::unique_ptr<IAbstractCSPSmartCard> nullCard;
    CElementList<IAbstractCSPSmartCard, int> cards;
};
