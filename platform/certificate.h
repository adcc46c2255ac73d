#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Parses an X.509 certificate given as DER or as base64 text with its header lines, and writes
// the platform's dump of its serial number: the content octets of the serial, least significant
// first, two hexadecimal digits each, separated by single spaces. Returns false when the bytes
// are not a certificate or the serial cannot be formatted.
bool DumpCertificateSerial(const unsigned char* cert, std::size_t len, std::string* dump);

}  // namespace platform
