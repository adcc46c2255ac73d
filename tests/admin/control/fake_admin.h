// Entry functions of the portable core that record what the control hands them and answer what
// a test sets up.
#pragma once

#include <string>
#include <vector>

namespace fakeadmin {

struct Call {
    std::string name;
    int devNo = 0;
    std::string label, adminPin, userPin, newPin;  // texts up to their NUL
    int adminPinLength = 0, userPinLength = 0, newPinLength = 0;
    int adminRetries = 0, userRetries = 0;
    // What the control passed in.
    std::vector<int> idsIn;
    int countIn = -1;
    unsigned lengthIn = 0;
    bool textZeroed = false;
    int retriesIn = 0;
};

struct Script {
    int code = 0;
    std::vector<int> ids;  // written into the caller's array (also on failure)
    int count = 0;
    std::string uid;  // written into the text area (also on failure)
    bool writeRetries = false;
    int retries = 0;
};

// Resets the record and sets the next answers.
void Reset(const Script& script = Script());
const std::vector<Call>& Calls();

}  // namespace fakeadmin
