#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "fuzz/fuzz_bytes.h"

// A chip that answers every command from the fuzzer's bytes. Status words lean towards the ones
// the card library acts on (9000, 61xx, 6Cxx, 63Cx). A file comes to be when it is first
// selected, as raw bytes or as a length-prefixed record of raw, compressed or corrupted
// compressed data; READ BINARY with 9000 always serves what the file holds, so that the bytes a
// caller is handed can be checked against it.
class FakeCard {
public:
    struct File {
        std::vector<std::uint8_t> image;  // from offset 0; zeros beyond
        bool prefixed = false;            // image is a 2-byte big-endian length and data
        std::vector<std::uint8_t> data;   // the bytes after the prefix
        bool inflates = false;            // zlib reads data as a whole stream
        std::vector<std::uint8_t> inflated;
    };

    explicit FakeCard(FuzzBytes& in) : in(in) {}
    FakeCard(const FakeCard&) = delete;
    FakeCard& operator=(const FakeCard&) = delete;

    // One command APDU: the status word, with the reply data in *reply.
    int Answer(const std::uint8_t* apdu, unsigned len, std::vector<std::uint8_t>* reply);
    std::vector<std::uint8_t> AnswerToReset() { return in.Bytes(in.Pick(61)); }
    FuzzBytes& Input() { return in; }
    // The file of the last SELECT that succeeded; null before one.
    const File* Selected() const { return selected; }
    // READ BINARY's view of the selected file: n bytes from offset, zeros beyond its end.
    bool SelectedHolds(std::size_t offset, const std::uint8_t* p, std::size_t n) const;

    // The prefixed data (or its inflation) of some file equals these bytes.
    bool HoldsData(const std::uint8_t* p, std::size_t n) const;
    bool HoldsInflated(const std::uint8_t* p, std::size_t n) const;

    // The card the transport entry points answer from; null outside a run.
    static FakeCard* active;

private:
    int StatusWord();
    File MakeFile();

    FuzzBytes& in;
    std::map<int, File> files;
    const File* selected = nullptr;
};

// Installs a card for the lifetime of the object.
class ActiveCard {
public:
    explicit ActiveCard(FakeCard& card) { FakeCard::active = &card; }
    ~ActiveCard() { FakeCard::active = nullptr; }
    ActiveCard(const ActiveCard&) = delete;
    ActiveCard& operator=(const ActiveCard&) = delete;
};
