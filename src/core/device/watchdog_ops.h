#pragma once
// The watchdog times of the units (registers 16 and 17, seconds): the longest
// time without a signal on the hour-meter input and on the counter input.

#include <QString>
#include <cstdint>
#include <optional>

namespace qm {

class Station;

inline const QString kW21 = QStringLiteral("Entrar somente numero (maximo 65536 segundos). W21");
inline const QString kW020 = QStringLiteral("valor tem que ser menor que 65535. W020");
inline const QString kW22 = QStringLiteral("Selecione uma maquina. W22");
inline const QString kW022 = QStringLiteral("Selecione uma maquina. W022");
inline const QString kW23 = QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W23");
inline const QString kW24 = QStringLiteral(" Selecione somente uma maquina. W24");
inline const QString kE013 = QStringLiteral("Porta nao encontrada ou conversor nao ligado (fWdt16End). E013");
inline const QString kTeWdtHorim = QStringLiteral("teWdtHorim");
inline const QString kTeWdtCount = QStringLiteral("teWdtCount");

// How a watchdog field reads: a whole number of seconds, 0 to 65535.
enum class WatchdogInput { NotANumber, Negative, TooLarge, Ok };
WatchdogInput parseWatchdogTime(const QString &text, uint16_t *seconds);

// "Enviar": writes the two times of the fields to the current unit (0 = all units).
bool btWdtClick(Station &s);
// "Ler": reads the two times of the selected unit into the fields.
bool btWdtLerClick(Station &s);

} // namespace qm
