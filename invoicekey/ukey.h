#pragma once

#include <cstdint>
#include <memory>

#include "invoicekey/card_session.h"
#include "invoicekey/key_info.h"
#include "invoicekey/key_interfaces.h"

// The one place that opens and closes a token: the device, the hidden area and the card session.
class UKey : public IKey, public IHideDisk {
public:
    int Open() override;
    int Close() override;
    int VerifyPin(const char* pin, int len) override;
    int ChangePin(const char* oldPin, int oldLen, const char* newPin, int newLen) override;
    int Sign(const unsigned char* in, int inLen, unsigned char* out, int* outLen) override;
    int IsDeviceAbsent() override;
    int GenRandom(unsigned char* buf, int len) override;
    int GetCertSerial(char* out, int* len) override;
    int ReadCertificate(unsigned char* buf, int* len) override;
    int GetPublicKey(unsigned char* out, int* len) override;
    int SignData(const unsigned char* data, unsigned len, char* out, unsigned* outLen) override;
    int GetCardSerial(unsigned char* out, int* len) override;
    int CheckKeyContainer() override;

    int ReadRecord(int sector, void* buf, unsigned* len) override;
    int WriteRecord(int sector, const void* data, unsigned len) override;
    int VerifyHideDiskPin(const char* pin, std::uint8_t len, std::uint8_t* retries) override;
    int ReadSectors(int start, int count, void* buf) override;
    int WriteSectors(int start, int count, const void* data) override;
    int SetWriteProtect(std::uint8_t on) override;

    virtual KeyInfo* GetKeyInfo() { return nullptr; }
    virtual int SaveKeyInfo() { return 0; }
    virtual int LoadKeyInfo() { return 0; }
    virtual int PreClose() { return 0; }
    virtual int SaveOnClose() { return 0; }

protected:
    UKey() = default;
    ~UKey() = default;
    UKey(const UKey&) = delete;
    UKey& operator=(const UKey&) = delete;

    std::int32_t deviceHandle = -1;
    std::unique_ptr<CSmartCardSession> session;
    // Set once the record in memory was read from the device now open: only then may Close
    // write it back.
    bool keyInfoLoaded = false;

private:
    // Ends the session and closes the device; the device layer's result.
    int EndSession();
};

// The token object of the query library, with the key information record in memory.
class RawUKey : public UKey {
public:
    RawUKey() = default;
    virtual ~RawUKey();

    KeyInfo* GetKeyInfo() override { return &keyInfo; }
    int SaveKeyInfo() override;
    int LoadKeyInfo() override;
    int PreClose() override { return 0; }
    int SaveOnClose() override { return SaveKeyInfo(); }

private:
    KeyInfo keyInfo{};
};

// The token object of the library, built on first use.
RawUKey& TheRawUKey();

// After a change of the record in memory: saves it, or puts back what it was before when the
// save fails, so that memory never holds what the token does not.
int SaveKeyInfoOrRevert(UKey& key, const KeyInfo& before);
