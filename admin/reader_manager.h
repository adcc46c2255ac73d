#pragma once

#include <cstdint>

#include "admin/card_reader.h"

// The open readers of this process, newest first; owns them.
class CCardReaderList {
public:
    CCardReaderList();
    CCardReaderList(const CCardReaderList&) = delete;
    CCardReaderList& operator=(const CCardReaderList&) = delete;
    ~CCardReaderList();

    // Puts the reader at the front (50100 for null, 50310 when no node can be made).
    int Append(CDllCardReader* reader);
    // The first reader from the front with that handle, or null.
    CDllCardReader* Find(int handle);
    // Deletes the first reader with that handle (50300 when none).
    int Remove(int handle);
    void DeleteAll();

private:
    struct Node {
        Node* next;
        Node* prev;
        CDllCardReader* reader;
    };
    Node* FindNode(int handle);
    void Unlink(Node* node);

    Node sentinel;
};

// Every reader open in this process; their libraries are freed without closing them when the
// manager goes.
class CCardReaderManager {
public:
    static CCardReaderManager& Instance();
    virtual ~CCardReaderManager() = default;

    int EnumDevices(int type, char* buffer, std::uint32_t* length, std::uint32_t* count);
    int Open(int type, const char* path, int* handle);
    int Close(int handle);
    int GetAtr(int handle, std::uint8_t* answer, unsigned* length);
    int Transmit(int handle, const std::uint8_t* command, int commandLength, int* statusWord,
                 std::uint8_t* response, unsigned* responseLength);
    int GetInfo(int handle, AtrRecord* record);
    int GetType(int handle, int* type);

private:
    CCardReaderManager() = default;
    CCardReaderList readers;
};

// The card transport's rule for short commands, over the reader manager.
class CCardReaderFacade {
public:
    static CCardReaderFacade& Instance();
    virtual ~CCardReaderFacade() = default;

    // The card's status word when the exchange took place, else a code of the reader layer.
    int Transmit(int handle, const std::uint8_t* command, int commandLength, std::uint8_t* response,
                 unsigned* responseLength);

private:
    CCardReaderFacade() = default;
};
