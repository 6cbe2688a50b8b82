#pragma once
// Production figures of a unit over a date range, from the stored events only:
// pieces, worked, stopped, energized and switched-off time, the state at the
// last event, and the states along the range (the timeline).
//
// Every figure comes from one reading of the unit's rows (UnitRows) and one
// model: each event starts the state it reports, which lasts until the unit's
// next event. So the fields, the comparison table, the timeline's legend and
// the command line tell the same hours to the second, and a result costs one
// pass over the rows of its range.
//
// - The range starts in the state after the unit's last row before it. Before
//   a unit's first event nothing is known of it: that time, and a whole range
//   of a unit without rows, is "sem dados", never a guessed state.
// - What is known ends at the unit's last collection (the stamp DATATX/HORATX
//   of its newest row: after it the logger was empty, so nothing changed); with
//   "Ate agora", at the present. Both are the PC's time and are moved onto the
//   unit's clock by the offset its collection read (tbRelogio). Beyond that
//   the range has no data ("sem dados"), counted in no state. Rows without a
//   stamp are known until the midnight after the newest row's date.
// - Powered but not working (after power-on, before a start) counts as stopped:
//   energized time is worked plus stopped.
// - An event stamped before a moment already passed (a unit's clock set back,
//   or a history stored twice) moves the state but counts no time: nothing is
//   negative or counted twice, and the result names the unit and the first such
//   row once.

#include "core/store/unit_rows.h"

#include <QDateTime>
#include "core/store/sql_dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <array>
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

inline const QString kRangeReversed = QStringLiteral("Data final anterior a data inicial.");
// The notice of a row that goes back in time; `name` may be empty.
QString backInTimeNotice(const QString &unit, const QString &name, qint64 rowId);

// The notice of a unit whose newest collection stamp was written in a regional
// form that does not tell the day from the month.
QString ambiguousStampNotice(const QString &unit, const QString &name, const QString &date);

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
inline const QString kTeSemDados = QStringLiteral("teSemDados");
// Which machine the figure fields show: the first of the selection; the
// others are in the comparison table.
inline const QString kLbCampos = QStringLiteral("lbCampos");
inline const QString kFieldsOfOne = QStringLiteral("Campos: %1 (%2)");
inline const QString kFieldsOfFirst =
    QStringLiteral("Campos: %1 (%2), a primeira de %3 maquinas selecionadas; todas na tabela abaixo");
inline const QString kTeSemDadosSexa = QStringLiteral("teSemDadosSexa");

// NoData: the part of a range after what is known of the unit.
enum class MachineState { None, Energized, Working, Stopped, SwitchedOff, NoData };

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
    Dialect dialect = Dialect::SQLite;
    QString line;          // the unit's line (empty: the unnamed line of a single PC)
    QString unit;          // `Endereco` as text
    QString name;          // the machine's name, for the notices
    QString fromText;      // `DtEditIni`
    QString toText;        // `DtEditFim`
    QDateTime now;         // the present moment (until-now closing), wall time of the PC
    bool untilNow = false; // `CheckBox3`
};

struct StoppedFigures {
    qint64 stopped = 0;   // powered, not working
    qint64 energized = 0; // worked plus stopped
    qint64 switchedOff = 0;
    qint64 noData = 0; // after what is known
    MachineState last = MachineState::None;
    QString lastDate; // `DataLin` of the last event
    QString lastTime; // its time column
};

struct PieceFigures {
    QString current; // `Contador` of the last row of the range (empty when none)
    QString last;    // the last non-empty `Contador` of the range
};

struct StateSpan {
    QDateTime start; // wall times of the unit's clock (Qt::UTC arithmetic)
    QDateTime end;
    MachineState state = MachineState::None; // Working, Stopped, SwitchedOff or NoData
    qint64 seconds() const { return start.secsTo(end); }
};

struct UnitTimeline {
    QString unit;
    QString name;
    std::vector<StateSpan> spans;
    // Seconds in each state, indexed by MachineState.
    std::array<qint64, 6> total{};
};

// One row of the comparison table: the figures of one "Resultado" press, and
// the spans they are the sums of.
struct UnitFigures {
    QString unit;
    QString name;
    std::optional<qint64> worked;
    std::optional<StoppedFigures> stopped;
    std::optional<PieceFigures> pieces;
    std::optional<UnitTimeline> timeline; // with kTimelinePart
    // Share of the energized time worked, in percent; nothing when not defined.
    std::optional<double> workedShare() const;
};

// "Energizado", "Trabalhando", "Parado", "Desligado", "sem dados"; empty for None.
QString stateWord(MachineState s);
// The background of `Edit1` for the state, as #RRGGBB.
QString stateColor(MachineState s);

// Spans are whole seconds, so whole minutes never show a minute short.
// Hours, ":", minutes with at least two digits, each part cut toward zero;
// a negative value carries one sign in front (-1:30).
QString FormatHoursMinutes(qint64 seconds);
// Hours with three decimals and the regional decimal separator, no grouping.
QString formatThousandths(qint64 seconds);
// Short date, a blank, the time; the time left out at exactly midnight.
QString dateTimeText(const QDateTime &moment);

// Which checks and figures a computation runs: the worked and stopped times
// check the dates with their own codes (W063/W064/E060, W065/W066/E061), the
// piece total with its own (W061/W062/E058), as their buttons always have.
// kTimelinePart keeps the spans besides their sums.
enum ResultPart { kWorkedPart = 1, kStoppedPart = 2, kPiecesPart = 4, kAllParts = 7, kTimelinePart = 8 };

// The figures of one unit from one reading of its rows. A figure whose checks
// failed (with its message) is left empty; a range ending before it starts is
// refused with kRangeReversed and gives nothing.
UnitFigures computeUnitFigures(RangeQuery q, const Notices &n, int parts = kAllParts);

// Station-level routines: they read the selection and the station's event
// table, compute, and write the tab's fields and the status lines.
// `from` and `to` are the texts of `DtEditIni` and `DtEditFim`.

// "Total Pecas".
void Button19Click(Station &s, const QString &from, const QString &to);
// The until-now switch changed (its new state is in the view state already):
// every time figure is computed again, to the present when it is on.
void CheckBox3Change(Station &s, const QString &from, const QString &to);
// "Resultado": the figures of the first selected unit go to the fields; the
// returned rows hold every selected unit (empty when nothing was computed).
// Each unit's rows are read once.
std::vector<UnitFigures> btResultFaixaClick(Station &s, const QString &from, const QString &to);

// The query for `unit` on the station's event table (opened if needed).
RangeQuery stationQuery(Station &s, const QString &unit, const QString &from, const QString &to);
// The selected addresses as texts, in selection order.
QStringList selectedUnits(const Station &s);

} // namespace qm
