// Clock commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/clock_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Takes exactly one address, and selectAddress refuses a comma list, so several units need address
// 0 (all, per the usage text) or one call each; Button1Click runs only once the selection was
// built.
const CommandRegistration setClock(QStringLiteral("clock set"),
                                   QStringLiteral("clock set ENDERECO    acerta o relogio da unidade (0 = todas)"),
                                   [](Context &c) {
                                       if (c.args.size() != 1)
                                           return c.badUsage();
                                       return selectAddress(c, c.args[0]) && Button1Click(c.station);
                                   });

// The unit's clock as the status line shows it: "HH:mm:ss   dd/MM/yyyy weekday".
QJsonValue clockMoment(const QString &text)
{
    // simplified() collapses the run of spaces, so word 0 is the time and word 1 the date; they
    // are swapped into date-then-time for jsonMoment, and the weekday is dropped. A missing word
    // comes back empty from value().
    const QStringList w = text.simplified().split(QLatin1Char(' '));
    return jsonMoment(w.value(1) + QLatin1Char(' ') + w.value(0));
}

const CommandRegistration readClock(
    QStringLiteral("clock read"), QStringLiteral("clock read ENDERECO   le o relogio da unidade [--format json]"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]) || !Button10Click(c.station))
            return false;
        // Button10Click must have succeeded first; the plain output puts the kLabel2 text before
        // the clock.
        const QString clock = c.station.view.text(kEdit2);
        if (c.json())
            printJson(c, QJsonObject{{QStringLiteral("endereco"), c.args[0].toInt()},
                                     {QStringLiteral("relogio"), clockMoment(clock)}});
        else
            c.out << c.station.view.text(kLabel2) << ' ' << clock << Qt::endl;
        return true;
    },
    {}, Prints::Data);

} // namespace
} // namespace qm::cli
