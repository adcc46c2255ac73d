// Certificate serial extraction over any bytes a container's certificate file holds, as DER or
// as base64 text with header lines: the dump is two hexadecimal digits a byte, spaced.
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "platform/certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string dump;
    if (!platform::DumpCertificateSerial(data, size, &dump)) return 0;
    FUZZ_CHECK(!dump.empty() && (dump.size() + 1) % 3 == 0);
    for (std::size_t i = 0; i < dump.size(); ++i) {
        const char c = dump[i];
        if (i % 3 == 2)
            FUZZ_CHECK(c == ' ');
        else
            FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
    }
    return 0;
}
