#pragma once

#include <string>
#include <vector>

// Issues the chip of the open token as the key store expects it: personalised with the user PIN
// of the settings, container 1 named, a key pair of key spec 2 generated on the card and, when
// certificate is not empty, that certificate stored for it. handle is the device layer's.
// Returns 0 or the first failing step's code; *step names that step.
int ProvisionCard(int handle, const std::vector<unsigned char>& certificate, const char** step);

// An invoice as the key store takes it: number (30 bytes, space-filled), date and time
// (14 characters), 4 bytes not interpreted, then the content that is signed.
std::vector<unsigned char> MakeInvoiceData(const std::string& number, const std::string& date,
                                           const std::string& content);
