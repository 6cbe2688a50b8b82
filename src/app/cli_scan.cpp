// Finding the units on the line: `scan`.

#include "cli_commands.h"
#include "core/device/scan_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Registers "scan", which asks every address from --first to --last, by default 1 to 247, and
// prints progress on the error stream. Each hit is printed as text or JSON. Hits that are not in
// the machine list are named, and with --add they are appended to it. The command fails when the
// port failed, the scan was stopped, adding failed, or any hit is a collision. hitJson turns one
// hit into a JSON object: its kind as a word, its clock as a moment and its description.
QJsonValue hitJson(const ScanHit &h)
{
    // The clock is collapsed to single spaces and split; the moment is built from its second word
    // followed by its first, and an empty clock gives null.
    const QStringList w = h.clock.simplified().split(QLatin1Char(' '));
    const QString kind = h.kind == ScanHit::Kind::Answered  ? QStringLiteral("respondeu")
                         : h.kind == ScanHit::Kind::Refused ? QStringLiteral("recusou")
                                                            : QStringLiteral("colisao");
    return QJsonObject{{QStringLiteral("endereco"), int(h.address)},
                       {QStringLiteral("resultado"), kind},
                       {QStringLiteral("relogio"),
                        h.clock.isEmpty() ? QJsonValue() : jsonMoment(w.value(1) + QLatin1Char(' ') + w.value(0))},
                       {QStringLiteral("texto"), describeHit(h)}};
}

// The address range is --first/--last: --from and --to are dates everywhere.
bool addressOption(Context &c, const QString &name, int *into)
{
    // An absent option keeps the caller's default.
    if (!c.isSet(name))
        return true;
    bool ok = false;
    const int v = c.value(name).toInt(&ok);
    // A value that is not a number or lies outside 1 to 247 is refused; the caller turns this into
    // badUsage.
    if (!ok || v < 1 || v > 247)
        return false;
    *into = v;
    return true;
}

const CommandRegistration scan(
    QStringLiteral("scan"),
    QStringLiteral("scan [--first N] [--last N] [--add] [--format json]  procura as unidades na linha (padrao 1 a "
                   "247); --add acrescenta na lista as encontradas que nao estao nela"),
    [](Context &c) {
        int from = 1, to = 247;
        const bool add = c.isSet(QStringLiteral("add"));
        if (!c.args.isEmpty() || !addressOption(c, QStringLiteral("first"), &from)
            || !addressOption(c, QStringLiteral("last"), &to) || from > to)
            return c.badUsage();
        int lastTenth = -1;
        const ScanResult r = ScanUnits(c.station, from, to, [&](int address, int done, int total) {
            // A line every tenth of the range, so a long scan shows it moves.
            const int tenth = total ? done * 10 / total : 10;
            if (tenth != lastTenth) {
                lastTenth = tenth;
                c.err << "Procurando... endereco " << address << " (" << done << " de " << total << ")" << Qt::endl;
            }
        });
        const std::vector<uint8_t> missing =
            r.portFailed || r.stopped ? std::vector<uint8_t>() : missingFromList(c.station, r);
        if (c.json()) {
            QJsonArray hits, outside;
            for (const ScanHit &h : r.hits)
                hits.append(hitJson(h));
            for (uint8_t a : missing)
                outside.append(int(a));
            printJson(c, QJsonObject{{QStringLiteral("perguntados"), r.asked},
                                     {QStringLiteral("encontrados"), hits},
                                     {QStringLiteral("fora_da_lista"), outside}});
        } else {
            for (const ScanHit &h : r.hits)
                c.out << describeHit(h) << Qt::endl;
        }
        // The summary is printed even when the scan failed.
        c.err << r.hits.size() << " endereco(s) responderam de " << r.asked << " perguntados" << Qt::endl;
        if (r.portFailed || r.stopped)
            return false;
        if (!missing.empty()) {
            QStringList names;
            for (uint8_t a : missing)
                names << QString::number(a);
            c.err << "Fora da lista de maquinas: " << names.join(QStringLiteral(", ")) << Qt::endl;
            // A failed addition fails the command; without --add the list is left as it is.
            if (add && !addFoundMachines(c.station, missing))
                return false;
        }
        bool collision = false;
        // A single collision among the hits makes the command fail, after the output is printed.
        for (const ScanHit &h : r.hits)
            collision = collision || h.kind == ScanHit::Kind::Collision;
        // A shared address is a fault of the line the script must see.
        return !collision;
    },
    {valueOption(QStringLiteral("first"), QStringLiteral("N")),
     valueOption(QStringLiteral("last"), QStringLiteral("N")), QCommandLineOption(QStringLiteral("add"))},
    Prints::Data);

} // namespace
} // namespace qm::cli
