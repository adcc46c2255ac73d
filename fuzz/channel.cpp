// The APDU channel of one deliverable over a card that answers from the fuzzer's bytes: every
// command of the channel in any order. Lengths handed back stay within the capacity given, file
// bytes are the card's own, and retry counts are 0 to 15 or 255.
#include <cstring>

#include "card/smart_card.h"
#include "fuzz/fake_card.h"

// Up to 32 commands run on one channel object, so what an earlier one leaves behind, such as the
// file selected on the card, meets the later ones. Each step draws a command and then its
// arguments, and the commands are answered by the FakeCard that ActiveCard makes current. Calls
// that hand back data are checked against the capacity or the card's file; the others only have to
// return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    FakeCard card(in);
    ActiveCard active(card);
    CRVQ110SmartCard channel(static_cast<int>(in.Pick(3)));
    // Holds each capacity used below: those drawn as a byte reach 255, and the one for ReadChunked
    // stays under 1024.
    unsigned char buf[1024];
    for (int step = 0; step < 32 && in.Remaining() > 0; ++step) {
        switch (in.Pick(12)) {
            case 0: {
                const unsigned n = in.Byte();
                channel.GenRandom(buf, n);
                break;
            }
            case 1: {
                unsigned len = in.Byte();
                // The call overwrites len with its result, so the capacity is kept apart for the
                // check.
                const unsigned capacity = len;
                if (channel.GetATR(buf, &len) == 0) FUZZ_CHECK(len <= capacity);
                break;
            }
            case 2: {
                const std::string hex = in.Text();
                const std::vector<std::uint8_t> body = in.Chunk();
                unsigned len = in.Byte();
                const unsigned capacity = len;
                channel.SendHexApdu(hex.c_str(), buf, &len, body.data(),
                                    static_cast<unsigned>(body.size()));
                // Checked on failure too: a refused command may not report more than the capacity
                // either.
                FUZZ_CHECK(len <= capacity);
                break;
            }
            case 3: {
                const std::vector<std::uint8_t> pin = in.Chunk();
                int retries = kNoRetries;
                channel.VerifyPin(in.Byte(), pin.data(), static_cast<unsigned>(pin.size()),
                                  &retries);
                // Not tied to the call's result, so a refused PIN has its count checked as well.
                CheckRetryCount(retries);
                break;
            }
            case 4:
                channel.SelectFile(static_cast<int>(in.U16()));
                break;
            case 5: {
                unsigned len = in.U16() % sizeof buf;
                const unsigned asked = len;
                if (channel.ReadChunked(buf, &len) == 0) {
                    // Fewer bytes than asked for are accepted, as the file may end earlier.
                    FUZZ_CHECK(len <= asked);
                    // Offset 0, because ReadChunked takes no offset and hands out the file from
                    // its start.
                    FUZZ_CHECK(card.SelectedHolds(0, buf, len));
                }
                break;
            }
            case 6: {
                const int offset = static_cast<int>(in.U16());
                const unsigned char n = in.Byte();
                // The length goes in by value, so nothing can report a shorter read: success means
                // that all n bytes at that offset are the file's.
                if (channel.ReadBinary(offset, buf, n) == 0)
                    FUZZ_CHECK(card.SelectedHolds(static_cast<std::size_t>(offset), buf, n));
                break;
            }
            case 7: {
                // Up to 600 bytes, more than the 255 that one short APDU carries, so that a write
                // can need several commands.
                const std::vector<std::uint8_t> body = in.LongChunk(600);
                channel.WriteChunked(body.data(), static_cast<unsigned>(body.size()));
                break;
            }
            case 8: {
                const std::string hex = in.Text();
                const std::vector<std::uint8_t> key = in.Bytes(8);
                const std::vector<std::uint8_t> body = in.Chunk();
                // The key is passed as a bare pointer without a length. Near the end of the input
                // fewer than 8 bytes may be left, and the call is then skipped so that it cannot
                // read past them.
                if (key.size() == 8)
                    channel.SendSecureApdu(hex.c_str(), key.data(), body.data(),
                                           static_cast<unsigned>(body.size()));
                break;
            }
            case 9: {
                const std::vector<std::uint8_t> key = in.Bytes(8);
                if (key.size() == 8) channel.ExternalAuthenticate(key.data(), in.Byte());
                break;
            }
            case 10: {
                const std::string hex = in.Text();
                const std::vector<std::uint8_t> body = in.Chunk();
                unsigned len = in.Byte();
                const unsigned capacity = len;
                // Unlike SendHexApdu above, the length is held to the capacity only on success.
                if (channel.SendHexApduReversed(hex.c_str(), buf, &len, body.data(),
                                                static_cast<unsigned>(body.size())) == 0)
                    FUZZ_CHECK(len <= capacity);
                break;
            }
            default: {
                const std::string hex = in.Text();
                const std::vector<std::uint8_t> part1 = in.Chunk();
                const std::vector<std::uint8_t> part2 = in.Chunk();
                const std::vector<std::uint8_t> key = in.Bytes(8);
                const unsigned len1 = static_cast<unsigned>(part1.size());
                const unsigned len2 = static_cast<unsigned>(part2.size());
                // The flag is drawn only when the key is whole. A short key falls through to the
                // form without a key, so the two parts are still used.
                if (key.size() == 8 && in.Flag())
                    channel.SendSecureWithChecksum(hex.c_str(), key.data(), part1.data(),
                                                   part2.data(), len1, len2);
                else
                    channel.SendWithChecksum(hex.c_str(), part1.data(), part2.data(), len1, len2);
                break;
            }
        }
    }
    return 0;
}
