#pragma once
// The units' holding registers (numbered from 0), in one place for the
// operations and the simulated units alike.

#include <QString>
#include <cstdint>

namespace qm::reg {

// A register's field in the unit's fixed two-digit form ("07"), whatever the locale.
inline QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }


constexpr uint16_t Clock = 0;           // 4 registers: s/min, h/day, month/weekday, year/0
constexpr uint16_t ClockCount = 4;
constexpr uint16_t LoggerSize = 4;      // read: bytes in the logger; command: acknowledge a download
constexpr uint16_t SlaveAddress = 6;    // write, broadcast only
constexpr uint16_t PieceCounter = 8;    // 8-9, 32 bits, high half first
constexpr uint16_t LineConfig = 10;     // write, broadcast only
constexpr uint16_t LoggerClear = 12;    // command: empty the logger
constexpr uint16_t HourMeter = 14;      // read: hour-meter block; command: reset
constexpr uint16_t WatchdogHourMeter = 16;
constexpr uint16_t WatchdogCounter = 17;
constexpr uint16_t FaultState = 18;
constexpr uint16_t LoggerData = 50;     // logger bytes, two a register, from here up

constexpr int HourMeterBlockBytes = 30; // the data of the hour-meter read, whatever count it asks
constexpr int HourMeterReplyLength = 35;
constexpr int MaxReadCount = 125;       // registers a read may ask
constexpr int LoggerCapacity = 8190;    // bytes a unit's logger holds

} // namespace qm::reg
