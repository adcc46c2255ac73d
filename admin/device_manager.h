#pragma once

#include <cstdint>
#include <memory>

#include "admin/device_share_table.h"
#include "card/csp_card.h"
#include "card/element_list.h"

class CSmartCardFactory;

// The names every process that loads the control agrees on.
namespace adminnames {
constexpr const char* kDeviceTable = "quiromemshare";
constexpr const char* kDeviceMutex = "quiromutex";
constexpr int kDeviceSlots = 10;
}  // namespace adminnames

// Reaches the tokens by device number (1 to 10). Every public operation holds "quiromutex"
// from before the device is opened until after it is closed, and runs one card operation on a
// card object that lives only inside it.
class CDeviceManager {
public:
    static CDeviceManager& Instance();
    // Opens the shared device table; a table that cannot be opened leaves every operation 52490.
    CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;
    virtual ~CDeviceManager();

    // ids (room for 10, may be null) receive the device numbers in use, count their number.
    int EnumDevice(int* ids, int* count);
    int SetLabel(unsigned devNo, const char* label);
    int VerifyKey(unsigned devNo, const std::uint8_t* key, int keyLength, int keyId, int* retries);
    int UnlockPin(unsigned devNo, const std::uint8_t* adminKey, int adminKeyLength,
                  const std::uint8_t* newKey, int newKeyLength, int pinId, int* retries);
    // Resets the card; with no buffer, no length or a length of 0 the answer is not handed out.
    int ReadAtr(unsigned devNo, std::uint8_t* buffer, unsigned* length);
    int FormatCard(unsigned devNo, const std::uint8_t* adminKey, int adminKeyLength,
                   int adminRetries, const std::uint8_t* userKey, int userKeyLength,
                   int userRetries);

private:
    // Table states after an operation; kUnchanged leaves the state as it was.
    struct Outcome {
        unsigned onSuccess;
        unsigned onBlocked;  // after 51080
        unsigned onWrong;    // after 51070
    };
    template <typename CardOperation>
    int RunLocked(unsigned devNo, const Outcome& outcome, CardOperation operation);

    int CheckTable() const;
    int ListDevices(int* ids, int* count);
    int RegisterDevices(int type, const char* names, std::size_t size, unsigned count);
    int Open(unsigned devNo, int* handle);
    int Connect(unsigned devNo, int handle, const DeviceShareSlot& slot);
    int Close(int* handle);
    int CloseAndReturn(int result, int handle);

    CSmartCardFactory* factory;
    std::unique_ptr<IAbstractCSPSmartCard> nullCard;
    CElementList<IAbstractCSPSmartCard, int> cards;
    std::unique_ptr<IDeviceShareTable> table;
    bool tableUsable = false;
};
