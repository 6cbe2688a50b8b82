#pragma once
// The tables of the production figures: each line's shift calendar
// (`tbTurnos`, `tbFolgas`), the machines' ideal cycle times (`tbCicloIdeal`),
// rejects entered per shift (`tbRefugos`), reasons given for stops
// (`tbParadas`), the plant's settings of them (`tbAjustes`) and the piece
// counter's series (`tbPecas`). One database, so every PC and the board see
// the same calendar and the same reasons.

#include "core/oee/piece_series.h"
#include "core/oee/shift_calendar.h"
#include "core/store/tables.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace qm {

inline const QStringList kDefaultStopReasons{QStringLiteral("Setup"),        QStringLiteral("Falta de material"),
                                             QStringLiteral("Manutencao"),   QStringLiteral("Qualidade"),
                                             QStringLiteral("Sem operador"), QStringLiteral("Outro")};
constexpr int kDefaultMinStopSecs = 300;

struct RejectRow {
    int address = 0;
    QDate day;
    QString shift;
    qint64 rejects = 0;
    QString user;
    QDateTime whenUtc;
};

struct StopReasonRow {
    int address = 0;
    QDateTime start; // the unit's clock
    QDateTime end;
    QString reason;
    QString user;
    QDateTime whenUtc;
};

class OeeTables : public TableAccess {
public:
    using TableAccess::TableAccess;

    // The line's calendar; nothing when it cannot be read.
    std::optional<oee::ShiftCalendar> calendar();
    // Replaces the line's calendar in one transaction.
    bool saveCalendar(const oee::ShiftCalendar &c);

    // The line's ideal cycle times by address (only those set).
    std::optional<std::map<int, double>> idealCycles();
    // Sets (a positive number of seconds) or clears (nothing) a machine's.
    bool setIdealCycle(int address, std::optional<double> seconds);

    std::optional<std::vector<RejectRow>> rejects(const QDate &from, const QDate &to);
    // Sets or, with nothing, removes the rejects of a machine's shift.
    bool setRejects(int address, const QDate &day, const QString &shift, std::optional<qint64> rejects,
                    const QString &user, const QDateTime &whenUtc);

    // The line's stop reasons whose stops start in [from, to).
    std::optional<std::vector<StopReasonRow>> stopReasons(const QDateTime &from, const QDateTime &to);
    // Gives (or, with an empty reason, takes back) the reason of a stop.
    bool setStopReason(const StopReasonRow &row);

    // The plant's list of reasons (the defaults until one is saved).
    std::optional<QStringList> reasonList();
    bool saveReasonList(const QStringList &reasons);
    // The shortest stop that takes a reason, in seconds.
    std::optional<int> minStopSecs();
    bool saveMinStopSecs(int secs);

    // The unit's counter blocks that reach into [from, to) (seconds of its clock).
    std::optional<std::vector<oee::PieceBlock>> pieceBlocks(int address, qint64 from, qint64 to);
    // Writes (or replaces) blocks, inside the caller's transaction.
    bool writePieceBlocks(const std::vector<oee::PieceBlock> &blocks);
    // The line's series, gone with its events.
    bool removePieces();

private:
    std::optional<QString> setting(const QString &key);
    bool saveSetting(const QString &key, const QString &value);
};

} // namespace qm
