#pragma once
// One simulated QM-7305 unit: its registers, clock, logger and faults, answering
// RTU frames as the units do.

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <cstdint>
#include <optional>

namespace qm::sim {

// Named faults a unit can be given on demand.
struct Faults {
    bool silent = false;          // answers nothing
    bool badCrc = false;          // answers with a corrupt CRC
    int shortReply = -1;          // >= 0: answers only that many bytes
    int64_t extraDelayUs = 0;     // answers late by this much
};

class SimUnit {
public:
    explicit SimUnit(uint8_t address);

    uint8_t address() const { return address_; }
    void setAddress(uint8_t a) { address_ = a; }

    Faults faults;

    // The unit's clock runs beside the bus's wall clock with its own offset.
    QDateTime clockAt(const QDateTime &wall) const { return wall.addSecs(clockOffsetSecs_); }
    void setClock(const QDateTime &unitTime, const QDateTime &wall) { clockOffsetSecs_ = wall.secsTo(unitTime); }

    uint16_t reg(int index) const { return index >= 0 && index < regs_.size() ? regs_[index] : 0; }
    void setReg(int index, uint16_t v)
    {
        if (index >= 0 && index < regs_.size())
            regs_[index] = v;
    }
    uint32_t pieceCount() const;
    void setPieceCount(uint32_t v);

    QByteArray logger;

    // Handles a received frame; returns the reply, or nothing when the unit stays
    // silent (not addressed, broadcast, bad CRC, or a fault).
    std::optional<QByteArray> handle(const QByteArray &frame, const QDateTime &wall);
    // Extra delay of the reply, from the fault settings.
    int64_t replyDelayUs() const { return faults.extraDelayUs; }

    int framesHandled() const { return framesHandled_; }

private:
    QByteArray answer(const QByteArray &frame, const QDateTime &wall);
    QByteArray exception(uint8_t function, uint8_t code) const;
    uint16_t readRegister(int index, const QDateTime &wall) const;
    void writeRegisters(int start, const QByteArray &data, const QDateTime &wall);
    void command(int reg);

    uint8_t address_;
    QVector<uint16_t> regs_;
    int64_t clockOffsetSecs_ = 0;
    int framesHandled_ = 0;
};

} // namespace qm::sim
