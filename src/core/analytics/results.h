#pragma once
// Production figures of a unit over a date range, from the stored events only:
// pieces, worked, stopped, energized and switched-off time, and the state at the
// last event. The walks read the unit's rows of the range through an index
// (UnitRows); the station-level routines show the figures in the tab
// "ResultData" and the status lines, the pure ones serve the comparison table,
// the timeline and the command line alike.

#include "core/analytics/unit_rows.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

class Station;

inline const QString kW005 = QStringLiteral("Selecione uma maquina e Entre com as datas. W005");
inline const QString kW047Pieces = QStringLiteral("Selecione uma maquina e Entre com as datas. W047");
inline const QString kW061 = QStringLiteral("Entre com a data inicial. W061");
inline const QString kW062 = QStringLiteral("Entre com a data final. W062");
inline const QString kW063 = QStringLiteral("Entre com a data inicial. W063");
inline const QString kW064 = QStringLiteral("Entre com a data final. W064");
inline const QString kW065 = QStringLiteral("Entre com a data inicial. W065");
inline const QString kW066 = QStringLiteral("Entre com a data final. W066");
inline const QString kE056 =
    QStringLiteral("Problema no banco de dados. Verifique o caminho do mesmo.(total pecas) E056");
inline const QString kE058 = QStringLiteral("Data invalida. (total pecas) E058");
inline const QString kE059 = QStringLiteral("Inconsistencia na tabela de dados deste servo(total pecas) E059 ");
inline const QString kE060 = QStringLiteral("Data Invalida.(tempo trab)E060");
inline const QString kE060A = QStringLiteral("Erro desconhecido. E060A");
inline const QString kE061 = QStringLiteral("Data Invalida.(tempo trab). E061");
inline const QString kE062 = QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062");
inline const QString kE063 =
    QStringLiteral("Valor nulo ou incoerente na tabela de dados deste servo(tempo parado) E063");
inline const QString kE064 = QStringLiteral("Data no padrao errado ou nula. E064");
inline const QString kE065 = QStringLiteral("Sequencia incoerente coletada por este servo na tabela tbHorimetro. "
                                            "(Erro: Delta negativo na data) E065");

inline const QString kNoMachineOrRange = QStringLiteral("Nao existe essa maquina ou a faixa de datas");
inline const QString kNotOperated = QStringLiteral("Maquina nao operou nesta Data Final");
inline const QString kUntilNow = QStringLiteral("Ate agora");

// Object names of the tab "ResultData".
inline const QString kDtEditIni = QStringLiteral("DtEditIni");
inline const QString kDtEditFim = QStringLiteral("DtEditFim");
inline const QString kCheckBox3 = QStringLiteral("CheckBox3");
inline const QString kLabel20 = QStringLiteral("Label20");
inline const QString kTeTrabalhado = QStringLiteral("teTrabalhado");
inline const QString kTeTrabalhoSexa = QStringLiteral("teTrabalhoSexa");
inline const QString kTeParado = QStringLiteral("teParado");
inline const QString kTeParadoSexa = QStringLiteral("teParadoSexa");
inline const QString kTeEnergizado = QStringLiteral("teEnergizado");
inline const QString kTeEnergizadoSexa = QStringLiteral("teEnergizadoSexa");
inline const QString kTeTDesligado = QStringLiteral("teTDesligado");
inline const QString kTeTDesligadoSexa = QStringLiteral("teTDesligadoSexa");
inline const QString kTePecas = QStringLiteral("tePecas");

enum class MachineState { None, Energized, Working, Stopped, SwitchedOff };

// What a walk tells the person at the PC: coded messages, and the general error
// report for the failures the walks do not catch themselves.
struct Notices {
    std::function<void(const QString &)> message;
    std::function<void(const QString &)> error;
};

// What a computation reads besides the rows.
struct RangeQuery {
    QSqlDatabase db;       // the event table's connection; closed when it could not be opened
    QString dbError;       // why it is closed
    QString unit;          // `Endereco` as text
    QString fromText;      // `DtEditIni`
    QString toText;        // `DtEditFim`
    QDateTime now;         // the present moment (until-now closing)
    bool untilNow = false; // `CheckBox3`
};

// Carried from the worked-time walk to the stopped-time walk of one press. A
// fresh press starts from zero, so a total of an earlier press (perhaps of
// another machine) never enters a new result.
struct ResultTotals {
    qint64 EnergizedTotal = 0;
    qint64 SwitchedOffTotal = 0;
};

struct StoppedFigures {
    qint64 stopped = 0;
    qint64 energized = 0;
    qint64 switchedOff = 0;
    MachineState last = MachineState::None;
    QString lastDate; // `DataLin` of the last event
    QString lastTime; // its time column
};

struct PieceFigures {
    QString current; // `Contador` of the last row of the range (empty when none)
    QString last;    // the last non-empty `Contador` of the range
};

// One row of the comparison table: the figures of one "Resultado" press.
struct UnitFigures {
    QString unit;
    QString name;
    std::optional<qint64> worked;
    std::optional<StoppedFigures> stopped;
    std::optional<PieceFigures> pieces;
    // Share of the energized time worked, in percent; nothing when not defined.
    std::optional<double> workedShare() const;
};

// "Energizado", "Trabalhando", "Parado", "Desligado"; empty for None.
QString stateWord(MachineState s);
// The background of `Edit1` for the state, as #RRGGBB.
QString stateColor(MachineState s);

// Spans are whole seconds, so whole minutes never show a minute short.
// Hours, ":", minutes with at least two digits, each part cut toward zero
// (a negative span shows both parts negative, -1:-30).
QString FormatHoursMinutes(qint64 seconds);
// Hours with three decimals and the regional decimal separator, no grouping.
QString formatThousandths(qint64 seconds);
// Short date, a blank, the time; the time left out at exactly midnight.
QString dateTimeText(const QDateTime &moment);

// The three walks; nothing when they stopped with a message or an error.
std::optional<qint64> computeWorkedTime(const RangeQuery &q, const Notices &n, ResultTotals &totals);
std::optional<StoppedFigures> computeStoppedTime(const RangeQuery &q, const Notices &n, ResultTotals &totals);
std::optional<PieceFigures> computePieceTotal(const RangeQuery &q, const Notices &n);

// A "Resultado" press for one unit: worked, stopped, pieces in that order.
UnitFigures computeUnitFigures(RangeQuery q, const Notices &n);

// Station-level routines: they read the selection and the station's event
// table, compute, and write the tab's fields and the status lines.
// `from` and `to` are the texts of `DtEditIni` and `DtEditFim`.
void WorkedTime(Station &s, const QString &from, const QString &to, ResultTotals &totals);
void StoppedTime(Station &s, const QString &from, const QString &to, ResultTotals &totals);
void PieceTotal(Station &s, const QString &from, const QString &to);

// "Total Pecas".
void Button19Click(Station &s, const QString &from, const QString &to);
// The until-now switch changed (its new state is in the view state already).
void CheckBox3Change(Station &s, const QString &from, const QString &to);
// "Resultado": the figures of the first selected unit go to the fields; the
// returned rows hold every selected unit (empty when nothing was computed).
std::vector<UnitFigures> btResultFaixaClick(Station &s, const QString &from, const QString &to);

// The query for `unit` on the station's event table (opened if needed).
RangeQuery stationQuery(Station &s, const QString &unit, const QString &from, const QString &to);
// The selected addresses as texts, in selection order.
QStringList selectedUnits(const Station &s);

} // namespace qm
