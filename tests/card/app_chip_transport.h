#pragma once

#include "sim/chip.h"

// The four card transport functions over an in-process simulated chip: a reset answers the chip's
// answer to reset, a command its reply. The most recently constructed transport is the active one.
namespace apptest {

class CChipTransport {
public:
    static constexpr int kHandle = 7;
    static constexpr int kReaderType = 2;

    explicit CChipTransport(sim::Chip* chip);
    ~CChipTransport();
    CChipTransport(const CChipTransport&) = delete;
    CChipTransport& operator=(const CChipTransport&) = delete;

    static CChipTransport* Active();
    sim::Chip* chip;
    int commands = 0;  // TransmitToCard calls that reached the chip

private:
    CChipTransport* previous;
};

}  // namespace apptest
