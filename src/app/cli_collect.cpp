// The collection of qm7305-cli: downloads the loggers into the event table.

#include "cli_commands.h"
#include "core/collect/collection.h"
#include "core/station.h"

#include <algorithm>

namespace qm::cli {
namespace {

bool collect(Context &c)
{
    Station &s = c.station;
    QString units;
    if (!c.args.isEmpty())
        return c.badUsage();
    if (c.isSet(QStringLiteral("units"))) {
        units = c.value(QStringLiteral("units"));
    } else {
        // Every machine of the list.
        QStringList all;
        for (int a = 1; a < s.machines.count(); ++a)
            all << QString::number(a);
        units = all.join(QLatin1Char(','));
    }
    if (!selectAddresses(c, units))
        return false;

    const CollectionReport report = Button3Click(s);
    // A clock off the PC's is the operator's business, not the data's: it goes
    // to the error stream whatever the format.
    for (const UnitOutcome &u : report.units)
        if (const QString notice = clockOffsetNotice(u, s.machines.name(u.address)); !notice.isEmpty())
            c.err << notice << Qt::endl;
    // Every event stored, but the state view is behind: a failure, said as what it is.
    const bool statesKept = report.statesNotKept.empty();
    if (!statesKept)
        c.err << statesNotKeptText(report) << Qt::endl;
    // A port another program holds was refused with its own message: no unit was
    // tried, so none is listed as lost.
    if (s.port.inUse() && std::none_of(report.units.begin(), report.units.end(), [](const UnitOutcome &u) {
            return u.result != UnitResult::PortLost && u.result != UnitResult::Skipped;
        }))
        return false;
    if (c.json()) {
        QJsonArray units;
        for (const UnitOutcome &u : report.units) {
            QJsonObject o{{QStringLiteral("endereco"), int(u.address)},
                          {QStringLiteral("maquina"), s.machines.name(u.address)},
                          {QStringLiteral("coletada"), u.result == UnitResult::Collected}};
            if (u.clockOffset)
                o.insert(QStringLiteral("defasagem_relogio_s"), *u.clockOffset);
            if (u.result == UnitResult::Collected) {
                o.insert(QStringLiteral("bytes"), qint64(u.bytesDownloaded));
                o.insert(QStringLiteral("linhas"), qint64(u.rowsStored));
                o.insert(QStringLiteral("confirmacao"), u.ackConfirmed);
            } else {
                o.insert(QStringLiteral("falha"), outcomeWhat(u));
            }
            units.append(o);
        }
        printJson(c, units);
        return report.ok() && statesKept;
    }
    for (const UnitOutcome &u : report.units) {
        c.out << "Unidade " << u.address << " (" << s.machines.name(u.address) << "): ";
        if (u.result == UnitResult::Collected)
            c.out << u.bytesDownloaded << " bytes, " << u.rowsStored << " linhas gravadas, confirmacao "
                  << (u.ackConfirmed ? "recebida" : "NAO recebida") << Qt::endl;
        else
            c.out << "FALHOU, " << outcomeWhat(u) << ", dados mantidos no servo" << Qt::endl;
    }
    return report.ok() && statesKept;
}

const CommandRegistration
    collectCommand(QStringLiteral("collect"),
                   QStringLiteral("collect [--units 1,2,5] [--format json]  coleta os dataloggers (padrao: todas as "
                                  "maquinas da lista)"),
                   collect, {valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS"))}, Prints::Data);

} // namespace
} // namespace qm::cli
