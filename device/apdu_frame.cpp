/*
 * Packs an APDU into a fixed-size request frame and reads the body length back from a response
 * frame.
 */
#include "device/apdu_frame.h"

#include <cstring>

#include "device/ukey_result.h"

int ApduFrame::BuildRequest(const unsigned char* apdu, int len) {
    if (len < 1 || len > kMaxBody) return UKEY_ERR_BUFFER_SIZE;
    std::memset(bytes, 0, sizeof(bytes));
    int n = len;
    if (apdu[0] == kResetRequest) {
        // The reset request is always 20 00, whatever the caller appended.
        n = 2;
        // A one-byte reset request copies just its 20; the second byte is the 00 left by memset.
        len = len < n ? len : n;
    }
    // Low byte first: length 300 is stored as 2C 01.
    bytes[1] = static_cast<std::uint8_t>(n);
    bytes[2] = static_cast<std::uint8_t>(n >> 8);
    std::memcpy(bytes + kHeadSize, apdu, len);
    return 0;
}

int ApduFrame::BodyLength(unsigned* n) const {
    const unsigned length = bytes[1] | unsigned{bytes[2]} << 8;
    // The lower limit of 2 is the status word alone.
    if (length < 2 || length > kMaxBody) return UKEY_ERR_BUFFER_SIZE;
    *n = length;
    return 0;
}
