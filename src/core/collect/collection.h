#pragma once
// The collection run: for each selected unit, the logger size, the download in
// chunks, the piece counter, the rows, and the acknowledgement that lets the
// unit drop its events, in that order.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

class Station;

inline const QString kW048 = QStringLiteral("Selecione uma maquina. W048");
inline const QString kW049Collect = QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W049");
inline const QString kE017 =
    QStringLiteral("Porta nao encontrada. Se o cabo USB estiver ligado, feche o programa e abra novamente. E017");

// After a run that ended early (a store or the port failed), the units whose
// events are still in them, to be collected again.
inline const QString kCollectAgain = QStringLiteral("Coleta interrompida. Colete novamente os servos: ");

// The unit's record of stored logger bytes could not be read; its rows decide
// which events of the download are stored already.
inline const QString kRecordUnreadable = QStringLiteral(
    "Registro da coleta do servo %1 ilegivel. Os eventos foram conferidos com os ja gravados no banco de dados.");

// What a collection shows while it runs and when it ends (the label under the
// progress bar): the unit in progress, then one line per unit.
inline const QString kCollectStatus = QStringLiteral("lbColeta");
inline const QString kCollecting = QStringLiteral("Coletando %1 (%2 de %3)");
inline const QString kCollectDone = QStringLiteral("Coleta terminada: %1 de %2 servos coletados");
inline const QString kCollectCancelled = QStringLiteral("Coleta cancelada: %1 de %2 servos coletados");
inline const QString kRowsStored = QStringLiteral("%1 eventos gravados");
inline const QString kNothingToCollect = QStringLiteral("nada a coletar");
inline const QString kNoNewEvents = QStringLiteral("nenhum evento novo");
inline const QString kAckUnconfirmed = QStringLiteral("; o servo nao confirmou que esvaziou o datalogger");
inline const QString kUnitSilent = QStringLiteral("nao respondeu");
inline const QString kUnitCrc = QStringLiteral("erro de CRC na leitura do tamanho");
// A unit whose clock stands off the PC's by more than kClockOffsetNoticeSecs:
// its events carry that clock. "%1 (%2)": the machine and its address; %3 the
// offset as hours:minutes:seconds.
inline const QString kClockBehind = QStringLiteral("%1 (%2): relogio do servo atrasado %3 em relacao ao PC");
inline const QString kClockAhead = QStringLiteral("%1 (%2): relogio do servo adiantado %3 em relacao ao PC");
constexpr qint64 kClockOffsetNoticeSecs = 120;

// Times a chunk or the counter is asked before the unit is given up.
constexpr int kExchangeAttempts = 3;

struct Chunk {
    int start = 0; // first register
    int count = 0; // registers
};
// The chunk reads that fetch `byteCount` logger bytes: full chunks of 125
// registers from register 50, then the remainder.
std::vector<Chunk> downloadPlan(int byteCount);

enum class UnitResult {
    Collected,   // rows stored and the acknowledgement sent
    NoSize,      // size reply missing or corrupt
    InvalidSize, // no usable size: port failure, not a read reply, or beyond the logger
    Incomplete,  // a chunk failed every attempt
    Unconfirmed, // a download with retries read back other bytes: nothing stored
    NoCounter,   // the piece counter did not answer
    NotStored,   // the rows could not be written
    PortLost,    // the port could not be opened during the download (E017)
    Skipped,     // the run was stopped before this unit
};

struct UnitOutcome {
    uint8_t address = 0;
    UnitResult result = UnitResult::Skipped;
    int bytesDownloaded = 0;
    int rowsStored = 0;
    bool ackConfirmed = false;
    // NoSize: the unit answered nothing at all (else its reply was corrupt).
    bool silent = false;
    // The unit's clock minus the PC's, in seconds, when the unit told it.
    std::optional<qint64> clockOffset = std::nullopt;
    // Collected and confirmed: the unit's logger is empty now.
    bool ok() const { return result == UnitResult::Collected && ackConfirmed; }
};

struct CollectionReport {
    bool started = false; // false after W048 or W049
    bool cancelled = false;  // the operator cancelled it
    bool endedEarly = false; // a store or the port failed: the units after it were not tried
    std::vector<UnitOutcome> units;
    // Collected units whose machine states (the state view) could not be kept
    // up to date, and why: their rows are stored, and the next collection of
    // each brings its states up to date.
    std::vector<uint8_t> statesNotKept = {};
    QString statesError = {};
    // Every selected unit collected and confirmed (the states aside).
    bool ok() const;
};

inline const QString kStatesNotKept =
    QStringLiteral("Estados das maquinas %1 nao atualizados (%2): serao atualizados na proxima coleta");

QString describe(UnitResult r);
// What became of one unit: "45 eventos gravados", "nao respondeu", ...
QString outcomeWhat(const UnitOutcome &u);
// One unit's line in the summary: "Prensa 2 (2): 45 eventos gravados".
QString outcomeText(const UnitOutcome &u, const QString &machineName);
// The notice of a unit's clock offset; empty when it is within
// kClockOffsetNoticeSecs or was not read.
QString clockOffsetNotice(const UnitOutcome &u, const QString &machineName);
// kStatesNotKept filled in for the report.
QString statesNotKeptText(const CollectionReport &r);
// The heading, one line per unit, then the notices of clocks off the PC's and
// of machine states not kept.
QString collectionSummary(const CollectionReport &r, const std::function<QString(uint8_t)> &machineName);

// "Coletar Dados". When a unit was not collected, the summary is shown too.
CollectionReport Button3Click(Station &s);
// After a run in the window: the units whose clocks stand off the PC's (the
// summary named them) are offered a clock set from the PC's time, one unit
// after the other, as "Atualiza Data e Hora" does. The question defaults to
// "Nao". Returns the units whose clocks were set and confirmed.
inline const QString kSetClocksQuestion =
    QStringLiteral("Os relogios destes servos estao defasados em relacao ao PC:\n%1\n"
                   "Acertar os relogios pela data e hora do PC?");
std::vector<uint8_t> offerClockSet(Station &s, const CollectionReport &r);
// Collects SelectedAddresses[1..SelectedCount] one after the other. `afterUnit`
// runs right after each unit's own collection, with that unit still current.
CollectionReport RunCollection(Station &s, const std::function<void(const UnitOutcome &)> &afterUnit = {});
// Collects the unit at CurrentIndex.
UnitOutcome CollectUnit(Station &s);
// Tells the current unit its logger was downloaded. True when the unit confirmed it.
bool AcknowledgeDownload(Station &s);

} // namespace qm
