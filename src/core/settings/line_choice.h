#pragma once
// The line a PC shows when its database holds several lines (a plant's central
// database): the lines there, and the machine list of a chosen line.

#include <QString>
#include <QStringList>
#include <optional>

namespace qm {

class Database;
class Station;

// The name the selector shows for the one unnamed line.
inline const QString kUnnamedLine = QStringLiteral("(sem nome)");

// The lines the station's databases hold (the tables' and, when the events live
// elsewhere, the events'), sorted; nothing when the tables cannot be read.
std::optional<QStringList> plantLines(Station &s);

// The machine list of the database's line() as the machine table holds it:
// entry n names the unit at address n, "Tx_Todas" first, an address without a
// row an empty entry. Nothing when the table cannot be read.
std::optional<QStringList> machineNamesOfLine(Database &db);

// A line's machines go into a plant's machine table the first time its station
// opens the server's tables (its list names them; the server's table has no row
// of the line yet), so that an office PC lists them. A working directory's own
// file got them when it was made, and is left as it is. False when the table
// could not be read or written.
bool seedLineMachines(Station &s);

// The line a PC opens on: its own, unless the database its events are read
// from holds rows of other lines and none of its own (an office PC on a plant's
// database): then the first line that has rows, as the selector lists them.
QString openingLine(Station &s);

// Sets the station's line and lists its machines: the working directory's own
// line (`ownLine`) from its machine list file, as at start-up, another line from
// the machine table. The file is only read, never written: a choice of line is
// not an edit of this line's list. Nothing stays selected. False when no list
// could be read (the list is then empty).
bool chooseLine(Station &s, const QString &line, const QString &ownLine);

} // namespace qm
