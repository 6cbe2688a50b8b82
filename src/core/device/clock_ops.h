#pragma once
// Setting and reading the units' real-time clock (registers 0 to 3).

#include <QByteArray>
#include <QDateTime>
#include <QString>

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

// "Atualiza Data e Hora": sets the clock of the current unit (or of all units).
// True when the clock was sent and, for one unit, its reply checked.
bool Button1Click(Station &s);
// "ler Relogio": reads the clock of the current unit into the status lines.
bool Button10Click(Station &s);

} // namespace qm
