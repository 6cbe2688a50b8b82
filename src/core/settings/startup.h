#pragma once
// The main window's start-up: machine list, settings, port list, machine table.

#include "core/link/port.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace qm {

class Station;
class Port;

inline const QString kE021 = QStringLiteral("Nao foi encontrado o arquivo \\dados\\QM7305makina.txt. E021");
inline const QString kE022 =
    QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E022");
inline const QString kE023 = QStringLiteral(
    "M0- Porta anterior nao encontrada. Verifique se o conversor RS485 esta ligado. Apos ligar o conversor, "
    "clique na tab Configurar -> Selecionar Porta. E023");
inline const QString kE026 = QStringLiteral("falha no banco de dados QM7305.sqlite. E026");
// An office PC reads a plant's central database: no port is no fault there.
inline const QString kNoPortReadOnly = QStringLiteral("Sem porta serial: somente leitura do banco central");

// The entries of the baud list `ComComboBaud`; entry 7 is 9600, entry 9 is 19200.
const QStringList &baudList();
constexpr int kBaudEntry9600 = 7;
constexpr int kBaudEntry19200 = 9;

// The four line formats and their radio buttons.
struct LineFormat {
    const char *radioButton;
    const char *caption;
    Parity parity;
    int stopBits;
};
// Indexed by (Config >> 4) & 3.
const LineFormat &lineFormat(int bits45);
const LineFormat *lineFormats(); // all four, in the order of their bits

// Applies the `Config` byte to the PC side of the line and the controls that show it.
void applyConfigByte(Station &s, uint8_t config);

// The serial ports present, sorted as text without regard to case. A device
// path the operator typed (`typed`: a simulator's pseudo-terminal, a socat
// link, a network serial device), absolute and present, follows them when the
// system does not list it.
QStringList sortedPortList(const Port &port, const QString &typed = QString());

// The name a port in the list is opened by: its stable name when it has one,
// so that the next open finds a converter plugged in again under another name.
QString portNameToUse(const Port &port, const QString &entry);

// Fills the port list with the ports present, selects the saved port and names
// it: the entry `PSerialNome` names when it is set, else the one at `PSerial`.
// False when that name is not in the list, when the list has no entry at the
// index, or when the port cannot take the name.
bool selectSavedPort(Station &s);

enum class StartupStop { Completed, E022, E023, E026 };
struct StartupResult {
    bool machineListLoaded = false;
    StartupStop stop = StartupStop::Completed; // the first step that failed
    bool tableOpened = false;
    // No port to open and the database is a server's: the PC only reads it, and
    // the status line says so instead of E023.
    bool withoutPort = false;
};

// The start-up sequence, in its four steps; each failure shows its message at its
// moment and what was taken before it stays in effect.
// `choosePort` false skips the port step, for a caller that names the port itself.
// Without a port and with a server's database the start-up goes on without E023
// (`withoutPort`); with a file it stops at E023 as always.
StartupResult RunStartup(Station &s, bool choosePort = true);

// Step 2 alone, for a program that only reads the database (the board): the
// settings file's database path and line, nothing written. False when the file
// cannot be read or a key is missing.
bool readSettingsFile(Station &s);

} // namespace qm
