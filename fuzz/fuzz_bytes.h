#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The fuzzer's input read front to back, so that hand-written seeds stay readable: every value
// is the next bytes in order, and past the end everything reads as zero.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - pos_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    unsigned U16() {
        const unsigned hi = Byte();
        return hi << 8 | Byte();
    }
    std::uint32_t U32() {
        const std::uint32_t hi = U16();
        return hi << 16 | U16();
    }
    // 0 to n-1.
    unsigned Pick(unsigned n) { return n ? Byte() % n : 0; }
    bool Flag() { return Byte() & 1; }
    // Up to n bytes, fewer when the input ends.
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        const std::size_t take = n < Remaining() ? n : Remaining();
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + take);
        pos_ += take;
        return out;
    }
    // A length byte, then that many bytes.
    std::vector<std::uint8_t> Chunk() { return Bytes(Byte()); }
    // A 2-byte length (at most max), then that many bytes.
    std::vector<std::uint8_t> LongChunk(std::size_t max) { return Bytes(U16() % (max + 1)); }
    std::string Text() {
        const std::vector<std::uint8_t> b = Chunk();
        return std::string(b.begin(), b.end());
    }
    std::vector<std::uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Stops the run with a message when an invariant of the code under test fails; libFuzzer keeps
// the input as a crash.
#define FUZZ_CHECK(cond)                                         \
    do {                                                         \
        if (!(cond)) FuzzCheckFailed(#cond, __FILE__, __LINE__); \
    } while (0)

[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);

// A retry count as the card gives it: the x of 63Cx, or 255 for none. kNoRetries: not written.
constexpr int kNoRetries = -1;
inline void CheckRetryCount(int retries) {
    FUZZ_CHECK(retries == kNoRetries || (retries >= 0 && retries <= 15) || retries == 255);
}

// The test set of card key material and PINs as the libraries' settings.
void UseTestSettings();
// A new folder of this process under $TMPDIR, for its files and named objects.
std::string PrivateFolder();
