#include "admin/reader_manager.h"

#include <cstring>
#include <new>

#include "admin/reader_entry.h"
#include "admin/reader_result.h"
#include "card/card_transport.h"

namespace {

// Room for any answer or response that the one-byte lengths of the library can tell.
constexpr unsigned kAreaCapacity = 255;
constexpr int kShortCommand = 5;

// A reader for an accepted type, or the code why there is none.
int MakeReader(int type, CDllCardReader** reader) {
    if (!ReaderTypeName(type)) return readerresult::kNotFound;
    *reader = new (std::nothrow) CDllCardReader(type);
    return *reader ? readerresult::kOk : readerresult::kNoMemory;
}

}  // namespace

CCardReaderList::CCardReaderList() : sentinel{&sentinel, &sentinel, nullptr} {}

CCardReaderList::~CCardReaderList() {
    DeleteAll();
}

int CCardReaderList::Append(CDllCardReader* reader) {
    if (!reader) return readerresult::kBadArgument;
    Node* node = new (std::nothrow) Node{sentinel.next, &sentinel, reader};
    if (!node) return readerresult::kNoMemory;
    sentinel.next->prev = node;
    sentinel.next = node;
    return readerresult::kOk;
}

CCardReaderList::Node* CCardReaderList::FindNode(int handle) {
    for (Node* n = sentinel.next; n != &sentinel; n = n->next)
        if (n->reader->GetHandle() == handle) return n;
    return nullptr;
}

CDllCardReader* CCardReaderList::Find(int handle) {
    Node* node = FindNode(handle);
    return node ? node->reader : nullptr;
}

void CCardReaderList::Unlink(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node->reader;
    delete node;
}

int CCardReaderList::Remove(int handle) {
    Node* node = FindNode(handle);
    if (!node) return readerresult::kNotFound;
    Unlink(node);
    return readerresult::kOk;
}

void CCardReaderList::DeleteAll() {
    while (sentinel.next != &sentinel) Unlink(sentinel.next);
}

CCardReaderManager& CCardReaderManager::Instance() {
    static CCardReaderManager manager;
    return manager;
}

int CCardReaderManager::EnumDevices(int type, char* buffer, std::uint32_t* length,
                                    std::uint32_t* count) {
    CDllCardReader* reader = nullptr;
    const int made = MakeReader(type, &reader);
    if (made != readerresult::kOk) return made;
    const int result = reader->EnumByType(buffer, length, count);
    delete reader;
    return result != 0 ? readerresult::kEnumFailed : readerresult::kOk;
}

int CCardReaderManager::Open(int type, const char* path, int* handle) {
    if (!handle) return readerresult::kBadArgument;
    CDllCardReader* reader = nullptr;
    int result = MakeReader(type, &reader);
    if (result != readerresult::kOk) return result;
    result = reader->OpenByPath(path);
    if (result == readerresult::kOk) {
        result = readers.Append(reader);
        // A reader that cannot be listed is closed again rather than left open unreachable.
        if (result != readerresult::kOk) reader->Close();
    }
    if (result != readerresult::kOk) {
        delete reader;
        return result;
    }
    *handle = reader->GetHandle();
    return readerresult::kOk;
}

int CCardReaderManager::Close(int handle) {
    CDllCardReader* reader = readers.Find(handle);
    if (!reader) return readerresult::kNotFound;
    const int result = reader->Close();
    return result != readerresult::kOk ? result : readers.Remove(handle);
}

int CCardReaderManager::GetAtr(int handle, std::uint8_t* answer, unsigned* length) {
    if (!answer || !length || *length == 0) return readerresult::kBadArgument;
    CDllCardReader* reader = readers.Find(handle);
    if (!reader) return readerresult::kNotFound;
    std::uint8_t area[kAreaCapacity + 1] = {};
    std::uint8_t got = kAreaCapacity;
    const int result = reader->ResetCard(area, &got);
    if (result != readerresult::kOk) return result;
    if (*length < got) return readerresult::kBufferTooSmall;
    std::memcpy(answer, area, got);
    *length = got;
    return readerresult::kOk;
}

int CCardReaderManager::Transmit(int handle, const std::uint8_t* command, int commandLength,
                                 int* statusWord, std::uint8_t* response,
                                 unsigned* responseLength) {
    if (!command || commandLength <= 0 || !statusWord || !response || !responseLength ||
        *responseLength == 0)
        return readerresult::kBadArgument;
    CDllCardReader* reader = readers.Find(handle);
    if (!reader) return readerresult::kNotFound;
    std::uint8_t area[kAreaCapacity + 1] = {};
    std::uint8_t got = kAreaCapacity;
    const int result = reader->Transmit(command, commandLength, statusWord, area, &got);
    if (result != readerresult::kOk) return result;
    if (*responseLength < got) return readerresult::kBufferTooSmall;
    std::memcpy(response, area, got);
    *responseLength = got;
    return readerresult::kOk;
}

int CCardReaderManager::GetInfo(int handle, AtrRecord* record) {
    if (!record) return readerresult::kBadArgument;
    CDllCardReader* reader = readers.Find(handle);
    return reader ? reader->GetInfo(record) : readerresult::kNotFound;
}

int CCardReaderManager::GetType(int handle, int* type) {
    if (!type) return readerresult::kBadArgument;
    CDllCardReader* reader = readers.Find(handle);
    if (!reader) return readerresult::kNotFound;
    *type = reader->GetType();
    return readerresult::kOk;
}

CCardReaderFacade& CCardReaderFacade::Instance() {
    static CCardReaderFacade facade;
    return facade;
}

int CCardReaderFacade::Transmit(int handle, const std::uint8_t* command, int commandLength,
                                std::uint8_t* response, unsigned* responseLength) {
    if (!command || commandLength <= 0) return readerresult::kBadArgument;
    std::uint8_t padded[10] = {};
    if (commandLength < kShortCommand) {
        // Zero bytes fill a short command up to a header.
        int type = 0;
        const int known = CCardReaderManager::Instance().GetType(handle, &type);
        if (known != readerresult::kOk) return known;
        std::memcpy(padded, command, static_cast<std::size_t>(commandLength));
        command = padded;
        commandLength = kShortCommand;
    }
    int statusWord = 0;
    const int result = CCardReaderManager::Instance().Transmit(
        handle, command, commandLength, &statusWord, response, responseLength);
    return result != readerresult::kOk ? result : statusWord;
}

int PLATFORM_STDCALL ReaderEnumDevices(int type, char* buffer, unsigned* length, unsigned* count) {
    return CCardReaderManager::Instance().EnumDevices(type, buffer, length, count);
}

int PLATFORM_STDCALL ReaderOpen(int type, const char* devicePath, int* handle) {
    return CCardReaderManager::Instance().Open(type, devicePath, handle);
}

int PLATFORM_STDCALL ReaderClose(int handle) {
    return CCardReaderManager::Instance().Close(handle);
}

int PLATFORM_STDCALL ResetCard(int handle, unsigned char* atr, unsigned* atrLen) {
    return CCardReaderManager::Instance().GetAtr(handle, atr, atrLen);
}

int PLATFORM_STDCALL TransmitToCard(int handle, const unsigned char* cmd, int cmdLen,
                                    unsigned char* resp, unsigned* respLen) {
    return CCardReaderFacade::Instance().Transmit(handle, cmd, cmdLen, resp, respLen);
}

int PLATFORM_STDCALL ResetCardToRecord(int handle, AtrRecord* record) {
    return CCardReaderManager::Instance().GetInfo(handle, record);
}

int PLATFORM_STDCALL GetReaderType(int handle, int* type) {
    return CCardReaderManager::Instance().GetType(handle, type);
}
