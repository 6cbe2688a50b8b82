#pragma once
// Choosing the serial port (tab "Configurar": "Selecionar Porta" and the port
// list). The choice is kept as the index `PSerial` and, so that a converter
// plugged in again is found whatever its place in the list, by name as
// `PSerialNome` (its stable name when it has one).

#include <QString>
#include <QStringList>

namespace qm {

class Station;

inline const QString kE016 = QStringLiteral("Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016");
inline const QString kW038 = QStringLiteral("Feche o programa e abra outra vez. W038");

// "Selecionar Porta": reads the ports present anew, selects the saved port,
// names it and saves `PSerial` and `PSerialNome`. On failure E016 then W038; what was done
// before stays, so that the operator can pick from the refilled list.
bool Button14Click(Station &s);

// The operator picked entry `index` of `shown` (the list as the operator saw it):
// the port takes that name, or its stable name when it has one (an open
// connection moves to it), and `PSerial` and `PSerialNome` are saved.
bool ComComboBox1Change(Station &s, const QStringList &shown, int index);

} // namespace qm
