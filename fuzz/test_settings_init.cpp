// The start of the card targets that need the card key material: the test set as settings.
#include "fuzz/fuzz_bytes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseTestSettings();
    return 0;
}
