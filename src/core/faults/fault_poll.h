#pragma once
// The watchdog faults of the units (register 18): polling the selected units on
// demand or every N minutes, one `tbFalhas` row per unit per poll, and the alert
// that lists every unit the latest poll found in fault, with a sound that loops
// until the operator acknowledges it.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qm {

class Station;

inline const QString kW006 = QStringLiteral("Selecione uma maquina. W006");
inline const QString kW007 =
    QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007");
inline const QString kW011 = QStringLiteral("Selecione ao menos um servo na lista. W011");
inline const QString kW012 = QStringLiteral("Nao entrou com tempo em minutos. Maximo 255 minutos. W012");
inline const QString kW013 = QStringLiteral("So pode conter numero, nao letras. W013");
inline const QString kW014 = QStringLiteral("Valor nao pode ser maior que 255 ou negativo. W014");
inline const QString kE038 = QStringLiteral("Nao consigo abrir a tabela Falhas. E038");
inline const QString kE039 = QStringLiteral("Dado com tipo errado na tabela de Falhas. E039");
inline const QString kE040 = QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040");
inline const QString kE041 = QStringLiteral("E041 Falha ->  ");

// The controls of the tab "Falhas" that the operations read and write.
inline const QString kTeFalhas = QStringLiteral("teFalhas");
inline const QString kCkbSinalPopup = QStringLiteral("ckbSinalPopup");
inline const QString kCkbSom = QStringLiteral("ckbSom");
inline const QString kBtFalhas = QStringLiteral("btFalhas");
inline const QString kActivate = QStringLiteral("Ativar");
inline const QString kDeactivate = QStringLiteral("Desativar");
inline const QString kPollingColor = QStringLiteral("#00ff00");    // lime green while polling
inline const QString kPollingOffColor = QStringLiteral("#e3e3e3"); // cl3DLight otherwise
inline const QString kSoundFile = QStringLiteral("Tada.wav");
inline const QString kPollDone = QStringLiteral("Coleta de falhas completa");
// The alert window.
inline const QString kAlertTitle = QStringLiteral("Alerta de Falhas");
inline const QString kAcknowledge = QStringLiteral("Reconhecer");
inline const QString kCloseAlert = QStringLiteral("Fechar");
inline const QString kAlertSince = QStringLiteral(" desde ");
inline const QString kAlertAddress = QStringLiteral(", endereco ");
inline const QString kAlertOneUnit = QStringLiteral("1 servo em falha");
inline const QString kAlertUnits = QStringLiteral("%1 servos em falha");

// The alert sound. The window plays it through the system's audio; tests
// record what was asked.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing `path` in a loop, in the background; false when it cannot.
    virtual bool startLoop(const QString &path) = 0;
    virtual void stop() = 0;
};

// The periodic polling: on or off, and the minutes counted since the last
// periodic poll. `switchTimer` starts (restarts) or stops the minute timer.
struct FaultPolling {
    bool FaultPollingActive = false;
    int32_t FaultPollMinutes = 0;
    std::function<void(bool on)> switchTimer;
};

// "ok", "Contador", "Horimetro", "Horim/Cont" or the number, for the low byte of register 18.
QString faultStateText(uint8_t state);

enum class IntervalCheck { Ok, Empty, NotANumber, OutOfRange };
// The interval field: a whole number of minutes from 0 to 255.
IntervalCheck checkInterval(const QString &text, int *minutes = nullptr);

struct UnitFaultState {
    uint8_t address = 0;
    QString name;
    QString state;    // as stored
    qint64 rowId = 0; // its row in `tbFalhas`
    bool fault() const { return state != QLatin1String("ok"); }
};

// One unit in fault as the alert lists it.
struct FaultAlertRow {
    uint8_t address = 0;
    QString name;
    QString state;
    QString since; // date and time of the first row of its present run of fault rows
    bool operator==(const FaultAlertRow &) const = default;
};

// What the alert window shows; core computes it, the window only mirrors it.
struct FaultAlert {
    bool shown = false;
    QString heading; // "E041 Falha ->  " and the count
    std::vector<FaultAlertRow> rows;
    // Some unit's fault is not acknowledged yet: "Reconhecer" has something to do.
    bool unacknowledged = false;
    // Raised at every change, so a window applies a newer state only.
    quint64 revision = 0;
    // The heading and one line per unit, as the window and a log show them.
    QString text() const;
};

// A unit's present run of fault rows as the latest alert found it: its first
// row, the unit's row of that poll, and the first row's date and time.
struct FaultRun {
    qint64 firstId = 0;
    qint64 lastId = 0;
    QString since;
};

// The alert between polls: what the window shows, the faults the operator
// acknowledged (address and state) and whether the sound loop runs.
struct FaultAlarm {
    FaultAlert alert;
    std::map<uint8_t, QString> acknowledged;
    // The runs of the units listed, so that the next poll reads only the rows
    // written since, not the unit's whole history.
    std::map<uint8_t, FaultRun> runs;
    bool soundOn = false;
    bool soundMissingTold = false; // E040 once until the sound is no longer wanted
};

// "Ativar" / "Desativar": checks the interval and switches periodic polling.
bool btFalhasClick(Station &s, FaultPolling &p);
// One tick of the minute timer, `minutes` ticks at once when ticks fell due
// while another operation ran. A poll starts once the minutes counted reach the
// interval (an interval of 0 polls every tick). A field that no longer holds a
// valid interval switches polling off with W013.
bool Timer2Timer(Station &s, FaultPolling &p, FaultAlarm &alarm, SoundPlayer &sound, int minutes = 1);
// "Verificar Falhas": polls every selected unit once, then updates the alert
// when "Sinalizar falha na tela" is checked (and takes it down when not).
bool btVerificaFalhaClick(Station &s, FaultAlarm &alarm, SoundPlayer &sound);
// Appends the state row of the current unit from the last reply, its key in
// `rowId`; false when the row could not be stored.
bool WriteFaultState(Station &s, bool replied, qint64 *rowId = nullptr);
// The units of `polled` in fault, in poll order, each with the start of its
// present run of fault rows in `tbFalhas` (`pollTime` when that cannot be read,
// after E038 or E039). `runs` holds the runs of the previous alert and is left
// with those of this one.
std::vector<FaultAlertRow> faultAlertRows(Station &s, const std::vector<UnitFaultState> &polled,
                                          const QDateTime &pollTime, std::map<uint8_t, FaultRun> &runs);
// "E041 Falha ->  " and how many units are in fault.
QString faultAlertHeading(int units);
// Lists every unit `polled` found in fault in the one alert window, which
// closes when none is left. The sound loops, when "Ativar som" is checked,
// while a fault is not acknowledged.
void ShowFaultAlert(Station &s, FaultAlarm &alarm, SoundPlayer &sound, const std::vector<UnitFaultState> &polled,
                    const QDateTime &pollTime);
// "Reconhecer": the faults listed now are acknowledged; the sound stops until
// a unit not among them falls in fault or one of them changes its state.
void acknowledgeFaults(FaultAlarm &alarm, SoundPlayer &sound);
// The operator closed the alert window: acknowledged as well; it opens again
// with a new fault.
void dismissFaultAlert(FaultAlarm &alarm, SoundPlayer &sound);
// "Sinalizar falha na tela" or "Ativar som" changed: unchecked, the window
// closes or the sound stops at once rather than at the next poll.
void faultAlertOptionsChanged(Station &s, FaultAlarm &alarm, SoundPlayer &sound);

// A poll of the selected units: each unit asked, in selection order, with its row.
struct FaultPollRun {
    std::vector<UnitFaultState> units;
    // The poll ended early, its message shown: a row could not be stored (E038),
    // or the PC's own port failed. A port failure is no unit's state: the unit
    // that met it has no row, and the units after it are not asked.
    bool failed = false;
};

// The poll of the selected units without the guards and the alert (the CLI).
FaultPollRun PollSelectedUnits(Station &s);

} // namespace qm
