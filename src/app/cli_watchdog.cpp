// Watchdog commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/watchdog_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Writes the two times through the station's window texts and its write handler, so the values
// take the same path as they do from the window. The address is selected first, and a failure
// there ends the command.
const CommandRegistration setWatchdog(
    QStringLiteral("watchdog set"),
    QStringLiteral("watchdog set ENDERECO HORIMETRO_S CONTADOR_S  grava os tempos do WDT (0 = todas; 0 s desliga)"),
    [](Context &c) {
        if (c.args.size() != 3)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]))
            return false;
        c.station.view.setText(kTeWdtHorim, c.args[1]);
        c.station.view.setText(kTeWdtCount, c.args[2]);
        return btWdtClick(c.station);
    });

// Reads through the station into the same two window texts and prints them. In JSON the address is
// its argument converted to a number, and each time goes through jsonNumber.
const CommandRegistration readWatchdog(
    QStringLiteral("watchdog read"),
    QStringLiteral("watchdog read ENDERECO [--format json]  le os tempos do WDT da unidade"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]) || !btWdtLerClick(c.station))
            return false;
        if (c.json()) {
            printJson(c, QJsonObject{{QStringLiteral("endereco"), c.args[0].toInt()},
                                     {QStringLiteral("horimetro_s"), jsonNumber(c.station.view.text(kTeWdtHorim))},
                                     {QStringLiteral("contador_s"), jsonNumber(c.station.view.text(kTeWdtCount))}});
            return true;
        }
        c.out << "horimetro: " << c.station.view.text(kTeWdtHorim)
              << " s  Contador: " << c.station.view.text(kTeWdtCount) << " s" << Qt::endl;
        return true;
    },
    {}, Prints::Data);

} // namespace
} // namespace qm::cli
