#pragma once
// The name of a working directory's line (settings key `Linha`): the rows its
// station writes carry it, so that a plant's lines share one database. A
// working directory without the key is the one unnamed line ("") of a single
// PC, as before lines had names.

#include <QString>
#include <optional>

namespace qm {

class Station;

inline const QString kLineKey = QStringLiteral("Linha");
inline const QString kLineNameInvalid =
    QStringLiteral("Nome de linha invalido: ate 40 caracteres, sem caracteres de controle nem espacos nas pontas");

// The line the working directory's settings name; "" without the key, nothing
// when the settings file cannot be read.
std::optional<QString> savedLineName(Station &s);

// Names the working directory's line: saves the key and makes it the station's
// line. Where the database is the line's own SQLite file, its rows move to the
// new name with it (one transaction per file); in a server's database the rows
// written under the old name stay as they are. False with `error` otherwise,
// nothing changed.
bool setLineName(Station &s, const QString &name, QString *error);

// The station reads another line's rows of a shared database (an office PC):
// its machine list becomes that line's machines (in memory; the list file is
// kept). Back to the saved line, the list file is read again.
bool showLine(Station &s, const QString &line, QString *error);

} // namespace qm
