#include "device/ukey_reader.h"

#include <climits>
#include <cstring>
#include <new>

#include "crypto/wipe.h"
#include "device/hide_disk_record.h"
#include "device/ukey_result.h"

namespace {

// GET RESPONSE rounds that follow one command before the last bare 61xx is handed back.
constexpr int kMaxGetResponseRounds = 8;
constexpr unsigned char kSw1MoreData = 0x61;

// Scratch sectors and frames carry record data and APDUs (PIN keys, card keys): wiped on every
// way out.
class CWipeOnExit {
public:
    CWipeOnExit(void* p, std::size_t n) : p(p), n(n) {}
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;
    ~CWipeOnExit() { SecureWipe(p, n); }

private:
    void* p;
    std::size_t n;
};

}  // namespace

CAbstractUKeyReader::CAbstractUKeyReader()
    : nSectorSize(0),
      nReaderType(0),
      hDevice(nullptr),
      szDllName{},
      nApduBufSize(0),
      pLoadDll(nullptr) {}

CAbstractUKeyReader::~CAbstractUKeyReader() {
    delete pLoadDll;
}

CLoadUKeyDll* CAbstractUKeyReader::BoundSdk() const {
    return pLoadDll && pLoadDll->IsLoaded() == 0 ? pLoadDll : nullptr;
}

template <typename Fn, typename... Args>
int CAbstractUKeyReader::CallSdk(Fn (CLoadUKeyDll::*entry)() const, Args... args) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk) return UKEY_ERR_NO_SDK;
    return (sdk->*entry)()(hDevice, args...);
}

int CAbstractUKeyReader::Open(UKeyHandle* handleOut) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk) return UKEY_ERR_NO_SDK;
    if (!handleOut) return UKEY_ERR_NULL_ARGUMENT;
    const int rc = sdk->OpenDevice()(handleOut);
    // Kept whatever the SDK answered.
    hDevice = *handleOut;
    return rc;
}

int CAbstractUKeyReader::Close() {
    return CallSdk(&CLoadUKeyDll::CloseDevice);
}

int CAbstractUKeyReader::GetFlashInfo(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return CallSdk(&CLoadUKeyDll::GetFlashInfo, a, b, c);
}

int CAbstractUKeyReader::SetFlashInfo(std::uint32_t a, std::uint32_t b) {
    return CallSdk(&CLoadUKeyDll::SetFlashInfo, a, b);
}

int CAbstractUKeyReader::VerifyHideDiskPin(const char* pin, std::uint8_t pinLen,
                                           std::uint8_t* retries) {
    return CallSdk(&CLoadUKeyDll::VerifyHideDiskPin, pin, pinLen, retries);
}

int CAbstractUKeyReader::ChangeHideDiskPin(const char* oldPin, std::uint8_t oldLen,
                                           const char* newPin, std::uint8_t newLen) {
    return CallSdk(&CLoadUKeyDll::ChangeHideDiskPin, oldPin, oldLen, newPin, newLen);
}

int CAbstractUKeyReader::ResetHideDisk() {
    return CallSdk(&CLoadUKeyDll::ResetHideDisk);
}

int CAbstractUKeyReader::IsHideDiskVerified(std::uint32_t a) {
    return CallSdk(&CLoadUKeyDll::IsHideDiskVerified, a);
}

int CAbstractUKeyReader::WipeHideDisk(std::uint32_t a, std::uint32_t b) {
    return CallSdk(&CLoadUKeyDll::WipeHideDisk, a, b);
}

int CAbstractUKeyReader::WriteSectors(int start, int count, const void* buffer) {
    if (!buffer) return BoundSdk() ? UKEY_ERR_NULL_ARGUMENT : UKEY_ERR_NO_SDK;
    return CallSdk(&CLoadUKeyDll::WriteHideDisk, start, count,
                   static_cast<const unsigned char*>(buffer));
}

int CAbstractUKeyReader::ReadSectors(int start, int count, void* buffer) {
    if (!buffer) return BoundSdk() ? UKEY_ERR_NULL_ARGUMENT : UKEY_ERR_NO_SDK;
    return CallSdk(&CLoadUKeyDll::ReadHideDisk, start, count, static_cast<unsigned char*>(buffer));
}

int CAbstractUKeyReader::SetWriteProtect(std::uint8_t on) {
    return CallSdk(&CLoadUKeyDll::SetWP, on);
}

int CAbstractUKeyReader::GetSectorSize(int* size) {
    if (!size) return UKEY_ERR_NULL_ARGUMENT;
    *size = nSectorSize;
    return 0;
}

UKeyHandle CAbstractUKeyReader::GetHandle() {
    return hDevice;
}

int CAbstractUKeyReader::GetReaderType() {
    return nReaderType;
}

int CAbstractUKeyReader::CheckDevice(int* present) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk) return UKEY_ERR_NO_SDK;
    if (!present) return UKEY_ERR_NULL_ARGUMENT;
    *present = 0;
    const int rc = sdk->CheckDevice()();
    if (rc == 0) *present = 1;
    return rc;
}

namespace {

// Sector numbers of a record must stay within the SDK's int arguments.
bool RecordFits(int sector, const HideDiskRecord::Layout& layout) {
    return sector >= 0 && layout.sectors - 1 <= static_cast<std::uint64_t>(INT_MAX - sector);
}

}  // namespace

int CAbstractUKeyReader::ReadRecord(int sector, void* data, unsigned* len) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk || nSectorSize != kHideDiskSectorSize) return UKEY_ERR_NO_SDK;
    if (!len) return UKEY_ERR_NULL_ARGUMENT;
    const unsigned S = static_cast<unsigned>(nSectorSize);
    unsigned char scratch[kHideDiskSectorSize] = {};
    const CWipeOnExit wipeScratch(scratch, sizeof(scratch));
    int rc = sdk->ReadHideDisk()(hDevice, sector, 1, scratch);
    if (rc != 0) return rc;
    const std::uint32_t L = HideDiskRecord::GetLength(scratch);
    if (!data || *len < L) {
        *len = L;
        return data ? UKEY_ERR_BUFFER_SIZE : 0;
    }
    *len = L;
    if (L == 0) return 0;
    const HideDiskRecord::Layout layout = HideDiskRecord::LayoutFor(L, S);
    if (!RecordFits(sector, layout)) return UKEY_ERR_BUFFER_SIZE;
    unsigned char* out = static_cast<unsigned char*>(data);
    std::memcpy(out, scratch + HideDiskRecord::kHeaderSize, layout.firstBytes);
    if (layout.sectors >= 3) {
        rc = sdk->ReadHideDisk()(hDevice, sector + 1, static_cast<int>(layout.sectors - 2),
                                 out + layout.MiddleOffset(S));
        if (rc != 0) return rc;
    }
    if (layout.sectors >= 2) {
        rc =
            sdk->ReadHideDisk()(hDevice, sector + static_cast<int>(layout.sectors - 1), 1, scratch);
        if (rc != 0) return rc;
        std::memcpy(out + layout.LastOffset(S), scratch, layout.lastBytes);
    }
    return 0;
}

int CAbstractUKeyReader::WriteRecord(int sector, const void* data, unsigned len) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk || nSectorSize != kHideDiskSectorSize) return UKEY_ERR_NO_SDK;
    if (!data && len != 0) return UKEY_ERR_NULL_ARGUMENT;
    const unsigned S = static_cast<unsigned>(nSectorSize);
    const HideDiskRecord::Layout layout = HideDiskRecord::LayoutFor(len, S);
    if (!RecordFits(sector, layout)) return UKEY_ERR_BUFFER_SIZE;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    unsigned char scratch[kHideDiskSectorSize] = {};
    const CWipeOnExit wipeScratch(scratch, sizeof(scratch));
    HideDiskRecord::PutLength(scratch, len);
    if (len != 0) std::memcpy(scratch + HideDiskRecord::kHeaderSize, in, layout.firstBytes);
    int rc = sdk->WriteHideDisk()(hDevice, sector, 1, scratch);
    if (rc != 0) return rc;
    if (layout.sectors >= 3) {
        // Straight from the caller's data.
        rc = sdk->WriteHideDisk()(hDevice, sector + 1, static_cast<int>(layout.sectors - 2),
                                  in + layout.MiddleOffset(S));
        if (rc != 0) return rc;
    }
    if (layout.sectors >= 2) {
        std::memset(scratch, 0, sizeof(scratch));
        std::memcpy(scratch, in + layout.LastOffset(S), layout.lastBytes);
        rc = sdk->WriteHideDisk()(hDevice, sector + static_cast<int>(layout.sectors - 1), 1,
                                  scratch);
        if (rc != 0) return rc;
    }
    return 0;
}

int CAbstractUKeyReader::ExchangeFrames(CLoadUKeyDll* sdk, const ApduFrame& request,
                                        ApduFrame* response) {
    int rc = sdk->SendAPDUCmd()(hDevice, request.bytes, nApduBufSize);
    if (rc != 0) return rc;
    std::memset(response->bytes, 0, sizeof(response->bytes));
    return sdk->GetAPDUCmdResp()(hDevice, response->bytes, nApduBufSize);
}

int CAbstractUKeyReader::TransmitApdu(const unsigned char* apdu, int len, unsigned char* resp,
                                      unsigned* respLen, unsigned short* sw) {
    CLoadUKeyDll* sdk = BoundSdk();
    if (!sdk || nApduBufSize != ApduFrame::kSize) return UKEY_ERR_NO_SDK;
    if (!apdu || !resp || !respLen || !sw) return UKEY_ERR_NULL_ARGUMENT;
    ApduFrame request;
    ApduFrame response;
    const CWipeOnExit wipeRequest(request.bytes, sizeof(request.bytes));
    const CWipeOnExit wipeResponse(response.bytes, sizeof(response.bytes));
    int rc = request.BuildRequest(apdu, len);
    if (rc != 0) return rc;
    for (int round = 0;; ++round) {
        rc = ExchangeFrames(sdk, request, &response);
        if (rc != 0) return rc;
        unsigned n = 0;
        rc = response.BodyLength(&n);
        if (rc != 0) return rc;
        const std::uint8_t* body = response.Body();
        const unsigned needed = n - 2;
        const unsigned short status = static_cast<unsigned short>(body[needed] << 8 | body[n - 1]);
        if (needed == 0 && body[0] == kSw1MoreData && round < kMaxGetResponseRounds) {
            const unsigned char getResponse[] = {0x00, 0xC0, 0x00, 0x00, body[1]};
            request.BuildRequest(getResponse, sizeof(getResponse));
            continue;
        }
        if (*respLen < needed) {
            *respLen = needed;
            return UKEY_ERR_BUFFER_SIZE;
        }
        std::memcpy(resp, body, needed);
        *respLen = needed;
        *sw = status;
        return 0;
    }
}

CQORUKeyReader::CQORUKeyReader() {
    nReaderType = 2;
    std::strncpy(szDllName, kUKeySdkDllName, sizeof(szDllName) - 1);
    nApduBufSize = ApduFrame::kSize;
    pLoadDll = new (std::nothrow) CLoadUKeyDll(szDllName);
    nSectorSize = kHideDiskSectorSize;
}

CYDXUKeyReader::CYDXUKeyReader() {
    nReaderType = 1;
}
