#pragma once
// Ranged reads of `tbFalhas` by key, so that neither the window nor a search
// ever holds the whole table: a page after a key, the next fault row from a key,
// the row at a key. Values travel as bound parameters only.

#include "core/store/tables.h"

#include <QDate>
#include <QDateTime>
#include <optional>
#include <vector>

namespace qm {

// A fault row as the operator reads it: the date and time as text in the
// system's formats, or empty when the stored value is null.
struct FaultRowText {
    qint64 id = 0;
    QVariant Endereco;
    QString NomeServo;
    QString Data_Tx;
    QString Hora_Tx;
    QVariant Estado_Servo; // null when missing
    QVariant Motivo_Falha;
    bool readable = true; // Data_Tx and Hora_Tx hold date-times (or nothing)
    // The poll's moment as stored, for a display that must not follow the PC's
    // locale (the board); invalid when the row does not tell it.
    QDateTime observed = QDateTime();
};

inline constexpr int kFaultColumnCount = 7;
// The columns in stored order.
QString faultColumnName(int column);

class FaultRows : public TableAccess {
public:
    using TableAccess::TableAccess;

    // At most `limit` rows with a key above `afterId`, in table order.
    bool page(qint64 afterId, int limit, std::vector<FaultRowText> *rows);
    std::optional<FaultRowText> row(qint64 id);
    // The first row at or after `fromId` whose state is not "ok" (a missing state
    // counts as not "ok"); nullopt when there is none or on failure (see failed).
    std::optional<FaultRowText> nextFault(qint64 fromId, bool *failed = nullptr);
    // The first row of the latest run of fault rows of the unit at `address`: the
    // first of its rows after its last "ok" one; nullopt when there is none or on
    // failure (see failed).
    std::optional<FaultRowText> faultRunStart(int address, bool *failed = nullptr);
    // True when the unit at `address` has an "ok" row with a key between
    // `afterId` and `beforeId`; false when not or on failure (see failed).
    bool okBetween(int address, qint64 afterId, qint64 beforeId, bool *failed = nullptr);
    // The row following / preceding `id`.
    std::optional<qint64> nextId(qint64 id);
    std::optional<qint64> previousId(qint64 id);
    std::optional<qint64> firstId();
    bool remove(qint64 id);
    // The newest row of each unit of the line: the latest poll's word on it.
    bool latestPerUnit(std::vector<FaultRowText> *rows);
    // The unit's newest `limit` rows, newest first.
    bool newestOfUnit(int address, int limit, std::vector<FaultRowText> *rows);
    // Rows observed on or after `since` (all when invalid).
    bool forEachSince(const QDate &since, const std::function<void(const FaultRowText &)> &visit);
};

} // namespace qm
