#pragma once
// State the device operations keep between commands (piece counter, data
// logger, row decoder), beside the link state.

#include "core/collect/logger_decoder.h"

#include <array>
#include <cstdint>

namespace qm {

struct DeviceState {
    // The count last read; holds the unsigned 32-bit value, so it never prints a sign.
    int64_t PieceCount = 0;

    // Bytes in the logger of the unit asked last (only the low 16 bits are ever written).
    int32_t LoggerByteCount = 0;
    // Whether LoggerByteCount came from a well-formed size reply of the unit asked last.
    bool loggerSizeValid = false;
    int32_t ExpectedReplyLength = 0;
    uint8_t LastSizeReadAddress = 0;
    // The downloaded logger of the unit being collected, from its first byte.
    std::array<uint8_t, 16384> LoggerImage{};
    int32_t LoggerImageOffset = 0;
    uint8_t ChunkRegisterCount = 0;

    // The row decoder: dates and the stop-event numbering carry over between units.
    DecoderState decoder;
};

} // namespace qm
