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
    if (c.json()) {
        QJsonArray units;
        for (const UnitOutcome &u : report.units) {
            QJsonObject o{{QStringLiteral("endereco"), int(u.address)},
                          {QStringLiteral("maquina"), s.machines.name(u.address)},
                          {QStringLiteral("coletada"), u.result == UnitResult::Collected}};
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
        return report.ok();
    }
    for (const UnitOutcome &u : report.units) {
        c.out << "Unidade " << u.address << " (" << s.machines.name(u.address) << "): ";
        if (u.result == UnitResult::Collected)
            c.out << u.bytesDownloaded << " bytes, " << u.rowsStored << " linhas gravadas, confirmacao "
                  << (u.ackConfirmed ? "recebida" : "NAO recebida") << Qt::endl;
        else
            c.out << "FALHOU, " << outcomeWhat(u) << ", dados mantidos no servo" << Qt::endl;
    }
    return report.ok();
}

const CommandRegistration
    collectCommand(QStringLiteral("collect"),
                   QStringLiteral("collect [--units 1,2,5] [--format json]  coleta os dataloggers (padrao: todas as "
                                  "maquinas da lista)"),
                   collect, {valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS"))}, Prints::Data);

} // namespace
} // namespace qm::cli
