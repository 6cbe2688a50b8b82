#pragma once
// State the device operations keep between commands (piece counter, data
// logger, row decoder), beside the link state.

#include "core/collect/logger_decoder.h"

#include <array>
#include <cstdint>

namespace qm {

// One time of the hour-meter block: hours, minutes, seconds.
struct HourMeterTime {
    int32_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
};

// The hour-meter block of a unit (30 data bytes of the reply to a read of register 14).
struct HourMeterBlock {
    int32_t energizedCount = 0;
    HourMeterTime energized;
    HourMeterTime stopped;
    int32_t onCount = 0; // "Hon"
    HourMeterTime worked;
};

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

    // The hour-meter block last read well; kept until the next good read.
    HourMeterBlock HourMeterReading;
    // The last hour-meter read failed; tested and cleared by the totals update,
    // which never works on readings that did not come from the unit just asked.
    bool HourMeterRxFailed = false;

    // The row decoder: dates and the stop-event numbering carry over between units.
    DecoderState decoder;
};

} // namespace qm
