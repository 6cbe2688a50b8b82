#pragma once
// Setting and reading the units' real-time clock (registers 0 to 3).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace qm {

class Station;

inline const QString kW001 = QStringLiteral("Selecione uma maquina, ou Tx_Todas (todos os servos)W001");
inline const QString kW002 =
    QStringLiteral("Data e hora foram transmitidos em Broadcasting (para todos os servos)W002");
inline const QString kW008Clock = QStringLiteral("Selecione uma maquina. W008");
inline const QString kW009Clock = QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W009");
inline const QString kE001 = QStringLiteral("Tx-Rx -> ERRO!!! E001");
inline const QString kClockOk = QStringLiteral("Tx-Rx -> Ok");
inline const QString kE004 = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado feche e abra o programa. E004");
inline const QString kE005 = QStringLiteral("Porta nao reconhecida ou nao existe . Verifique se o conversor esta "
                                            "ligado ou religue cabo USB erro purge. E005");

// The 17-byte set request for `address` carrying `t` in BCD.
QByteArray clockSetFrame(uint8_t address, const QDateTime &t);
// Weekday as the units count it: 1 Sunday to 7 Saturday.
int unitWeekday(const QDate &d);
QString weekdayName(int unitWeekday);
// A unit's clock as the status line shows it, from the 8 register bytes of its
// read reply: "hh:mm:ss   dd/MM/20yy weekday".
QString unitClockText(const QByteArray &registers);

// The unit's clock from the 8 register bytes of its read reply; nothing when
// the bytes are no date and time (a clock never set).
std::optional<QDateTime> unitClockTime(const QByteArray &registers);

// The current unit's clock, read in one short exchange that leaves the status
// lines and the log alone: the collection keeps its offset to the PC's clock.
// Nothing when no good reply came (`Link::portFailed` tells a lost port, after
// `portFailure` was shown).
std::optional<QDateTime> ReadUnitClock(Station &s, const QString &portFailure);

// Sets the current unit's clock from the PC's, as "Atualiza Data e Hora" does
// for one unit, without a word to the status lines or a message box: the
// scheduled service's own clock set. True when the unit echoed the write.
bool SetUnitClock(Station &s, const QString &portFailure);

// "Atualiza Data e Hora": sets the clock of the current unit (or of all units).
// True when the clock was sent and, for one unit, its reply checked.
bool Button1Click(Station &s);
// "ler Relogio": reads the clock of the current unit into the status lines.
bool Button10Click(Station &s);

} // namespace qm
