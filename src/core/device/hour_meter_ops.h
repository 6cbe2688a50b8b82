#pragma once
// The hour meter of the units (register 14): read its block, reset it.

#include "core/device/device_state.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qm {

class Station;

inline const QString kW26 = QStringLiteral("Selecione uma maquina. W26");
inline const QString kW27 = QStringLiteral("Endereco zero nao e valido para esta operacao. W27");
inline const QString kW028 =
    QStringLiteral("Verifique se o banco de dados QM7305.sqlite esta no subdiretorio \\dados. W028");
inline const QString kE028 =
    QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E028");
inline const QString kE029 =
    QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E029");
inline const QString kE030 = QStringLiteral("Verifique se o cabo USB esta ligado. Feche o programa e abra novamente. E030 ");
inline const QString kE002 =
    QStringLiteral("Tabela Manut nao encontrada. Verifique o caminho do banco de dados QM7305.sqlite. E002");
inline const QString kE003 = QStringLiteral("Verifique se o Banco de dados esta no subdiretorio \\dados. E003");
inline const QString kResetAllHourMetersQuestion =
    QStringLiteral("CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?");
inline const QString kResetHourMeterQuestion = QStringLiteral("Deletar Horimetro, do servo com endereco ");

// The 30 data bytes of the block, as the unit sends them (high byte first).
HourMeterBlock parseHourMeterBlock(const uint8_t *data);
// A time as the "Parcial" tab shows it: 5:03:07, or in hundredths of an hour
// with a fixed comma, 5,05.
QString formatHourMeterTime(const HourMeterTime &t, bool hundredths);

// Reads the block of the current unit into HourMeterReading and sets or clears
// HourMeterRxFailed. True only for a good reply of that unit.
bool ReadHourMeter(Station &s);
// Sends the reset command to the current unit (0 = all units). True when the
// unit confirmed it, or when it went to all units (no unit answers a broadcast).
bool ResetHourMeter(Station &s);

// "Horimetro": reads and shows the hour meter of the current unit, then its totals.
bool btLeHorimClick(Station &s);
// "1/100 h" changed: the read runs again in the new format.
bool CheckBox2Change(Station &s, bool checked);
// "Resetar Horimetro": resets the hour meter of the current unit or of all units.
bool btRstHorimClick(Station &s);

} // namespace qm
