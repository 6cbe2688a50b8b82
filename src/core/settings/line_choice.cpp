#include "core/settings/line_choice.h"

#include "core/station.h"
#include "core/store/tables.h"

#include <algorithm>

namespace qm {

namespace {
constexpr int kLastAddress = 247;
}

std::optional<QStringList> plantLines(Station &s)
{
    auto lines = linesInDatabase(s.db);
    if (!lines)
        return std::nullopt;
    // An event file of its own (`Caminho` naming another SQLite file) may hold
    // lines the tables do not list; one without a machine table reads as none.
    if (s.events.isOpen() && s.events.path() != s.db.path()) {
        if (const auto more = linesInDatabase(s.events.database()))
            *lines << *more;
    }
    std::sort(lines->begin(), lines->end());
    lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
    return lines;
}

std::optional<QStringList> machineNamesOfLine(Database &db)
{
    QStringList names{QStringLiteral("Tx_Todas")};
    MachineTable t(db);
    const bool ok = t.forEach([&](const MachineRow &r) {
        if (r.Endereco < 1 || r.Endereco > kLastAddress)
            return;
        while (names.size() <= r.Endereco)
            names << QString();
        names[r.Endereco] = r.NomeServo;
    });
    if (!ok)
        return std::nullopt;
    return names;
}

bool seedLineMachines(Station &s)
{
    // An office's directory is no line: its list of a fresh installation stays out.
    if (s.db.dialect() != Dialect::PostgreSQL || s.line().isEmpty())
        return true;
    MachineTable t(s.db);
    const int rows = t.count();
    if (rows != 0)
        return rows > 0;
    // One transaction: an office never lists half a line.
    if (!s.db.connection().transaction())
        return false;
    for (int a = 1; a < s.machines.count(); ++a) {
        if (!s.machines.name(a).isEmpty() && !t.put(a, s.machines.name(a))) {
            s.db.connection().rollback();
            return false;
        }
    }
    return s.db.connection().commit();
}

QString openingLine(Station &s)
{
    const QString own = s.line();
    // Where the events are read: the working directory's own file lists this
    // line's machines from the start, a shared database only once it has rows.
    Database &read = s.events.isOpen() ? s.events.database() : s.db;
    const auto lines = linesInDatabase(read);
    if (!lines || lines->isEmpty() || lines->contains(own))
        return own;
    return lines->first();
}

bool chooseLine(Station &s, const QString &line, const QString &ownLine)
{
    s.setLine(line);
    bool ok = line == ownLine && s.machines.load(s.dir.machineListPath());
    if (!ok) {
        const auto names = machineNamesOfLine(s.db);
        ok = names.has_value();
        s.machines.setNames(names.value_or(QStringList{}));
    }
    s.machineListRebuilt();
    return ok;
}

} // namespace qm
