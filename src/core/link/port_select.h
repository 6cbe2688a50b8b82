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
inline const QString kPortSaveFailed = QStringLiteral("Erro ao gravar PSerial em %1");
inline const QString kW038 = QStringLiteral("Feche o programa e abra outra vez. W038");

// "Selecionar Porta": reads the ports present anew, selects the saved port,
// names it and saves `PSerial` and `PSerialNome`. On failure E016 then W038; what was done
// before stays, so that the operator can pick from the refilled list.
bool Button14Click(Station &s);

// The operator picked entry `index` of `shown` (the list as the operator saw it):
// the port takes that name, or its stable name when it has one (an open
// connection moves to it), and `PSerial` and `PSerialNome` are saved.
bool ComComboBox1Change(Station &s, const QStringList &shown, int index);

// The last entry of the port list: a device the system does not list, typed.
inline const QString kOtherPortEntry = QStringLiteral("Outra porta...");
inline const QString kOtherPortCaption = QStringLiteral("Outra porta");
inline const QString kOtherPortPrompt =
    QStringLiteral("Caminho do dispositivo serial (por exemplo /dev/pts/3 ou /dev/serial/by-id/...):");
inline const QString kOtherPortFailed = QStringLiteral("Nao foi possivel abrir a porta %1: %2");

// "Outra porta...": asks for a device path, checks that it opens, then takes it
// as the chosen port (it joins the list) and saves `PSerial` and `PSerialNome`.
// A path that does not open is named with its reason and the port stays as it was.
bool OtherPortClick(Station &s);

} // namespace qm
