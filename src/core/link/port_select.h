#pragma once
// Choosing the serial port (tab "Configurar": "Selecionar Porta" and the port
// list). The choice is kept as the index `PSerial` in the settings file.

#include <QString>
#include <QStringList>

namespace qm {

class Station;

inline const QString kE016 = QStringLiteral("Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016");
inline const QString kW038 = QStringLiteral("Feche o programa e abra outra vez. W038");

// "Selecionar Porta": reads the ports present anew, selects the saved index,
// names the port and saves `PSerial`. On failure E016 then W038; what was done
// before stays, so that the operator can pick from the refilled list.
bool Button14Click(Station &s);

// The operator picked entry `index` of `shown` (the list as the operator saw it):
// the port takes that name (an open connection moves to it) and `PSerial` is saved.
bool ComComboBox1Change(Station &s, const QStringList &shown, int index);

} // namespace qm
