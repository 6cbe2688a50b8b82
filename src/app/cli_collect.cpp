// The collection of qm7305-cli: downloads the loggers into the event table.

#include "cli_commands.h"
#include "core/collect/collection.h"
#include "core/station.h"

namespace qm::cli {
namespace {

bool collect(Context &c)
{
    Station &s = c.station;
    QString units;
    if (c.args.size() == 2 && c.args[0] == QLatin1String("--units")) {
        units = c.args[1];
    } else if (!c.args.isEmpty()) {
        c.out << "Uso: collect [--units 1,2,5]" << Qt::endl;
        return false;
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
    for (const UnitOutcome &u : report.units) {
        c.out << "Unidade " << u.address << " (" << s.machines.name(u.address) << "): ";
        if (u.result == UnitResult::Collected)
            c.out << u.bytesDownloaded << " bytes, " << u.rowsStored << " linhas gravadas, confirmacao "
                  << (u.ackConfirmed ? "recebida" : "NAO recebida") << Qt::endl;
        else
            c.out << "FALHOU, " << describe(u.result) << ", dados mantidos no servo" << Qt::endl;
    }
    return report.ok();
}

const CommandRegistration
    collectCommand(QStringLiteral("collect"),
                   QStringLiteral("collect [--units 1,2,5] coleta os dataloggers (padrao: todas as maquinas da lista)"),
                   collect);

} // namespace
} // namespace qm::cli
