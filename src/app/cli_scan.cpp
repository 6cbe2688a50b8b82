// Finding the units on the line: `scan`.

#include "cli_commands.h"
#include "core/device/scan_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

const CommandRegistration scan(
    QStringLiteral("scan"),
    QStringLiteral("scan [--from N] [--to N] [--add]  procura as unidades na linha (padrao 1 a 247); --add acrescenta "
                   "na lista as encontradas que nao estao nela"),
    [](Context &c) {
        int from = 1, to = 247;
        bool add = false;
        for (int i = 0; i < c.args.size(); ++i) {
            const QString &a = c.args[i];
            if (a == QLatin1String("--add")) {
                add = true;
                continue;
            }
            bool ok = false;
            const int v = i + 1 < c.args.size() ? c.args[i + 1].toInt(&ok) : 0;
            if (!ok || v < 1 || v > 247 || (a != QLatin1String("--from") && a != QLatin1String("--to")))
                return false;
            (a == QLatin1String("--from") ? from : to) = v;
            ++i;
        }
        if (from > to)
            return false;
        int lastTenth = -1;
        const ScanResult r = ScanUnits(c.station, from, to, [&](int address, int done, int total) {
            // A line every tenth of the range, so a long scan shows it moves.
            const int tenth = total ? done * 10 / total : 10;
            if (tenth != lastTenth) {
                lastTenth = tenth;
                c.out << "Procurando... endereco " << address << " (" << done << " de " << total << ")" << Qt::endl;
            }
        });
        for (const ScanHit &h : r.hits)
            c.out << describeHit(h) << Qt::endl;
        c.out << r.hits.size() << " endereco(s) responderam de " << r.asked << " perguntados" << Qt::endl;
        if (r.portFailed || r.stopped)
            return false;
        const std::vector<uint8_t> missing = missingFromList(c.station, r);
        if (!missing.empty()) {
            QStringList names;
            for (uint8_t a : missing)
                names << QString::number(a);
            c.out << "Fora da lista de maquinas: " << names.join(QStringLiteral(", ")) << Qt::endl;
            if (add && !addFoundMachines(c.station, missing))
                return false;
        }
        bool collision = false;
        for (const ScanHit &h : r.hits)
            collision = collision || h.kind == ScanHit::Kind::Collision;
        // A shared address is a fault of the line the script must see.
        return !collision;
    });

} // namespace
} // namespace qm::cli
