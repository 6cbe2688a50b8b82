// Data-logger commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/logger_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// The two status lines are read only after Button4Click has returned true, because the reading is
// taken from what that operation wrote into kEdit2 and kEdit3. If the address is rejected, the
// command fails before any read.
const CommandRegistration loggerSize(
    QStringLiteral("logger size"),
    QStringLiteral("logger size ENDERECO [--format json]  bytes e eventos livres no datalogger"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]) || !Button4Click(c.station))
            return false;
        // The reading stands in the status lines: bytes held, events free.
        const QString bytes = c.station.view.text(kEdit2);
        // For JSON, only the text after the last '=' of the free-events line becomes the number.
        // For example, "livres=120" gives "120". QString::section with -1 returns the whole text
        // when there is no '='.
        const QString free = c.station.view.text(kEdit3);
        if (c.json())
            printJson(c,
                      QJsonObject{{QStringLiteral("endereco"), c.args[0].toInt()},
                                  {QStringLiteral("bytes"), jsonNumber(bytes)},
                                  {QStringLiteral("eventos_livres"), jsonNumber(free.section(QLatin1Char('='), -1))}});
        else
            c.out << c.station.view.text(kLabel2) << ' ' << bytes << Qt::endl
                  << c.station.view.text(kLabel3) << ' ' << free << Qt::endl;
        return true;
    },
    {}, Prints::Data);

const CommandRegistration
    loggerClear(QStringLiteral("logger clear"),
                QStringLiteral("logger clear ENDERECO  apaga o datalogger (0 = todas as unidades; confirme com --yes)"),
                [](Context &c) {
                    if (c.args.size() != 1)
                        return c.badUsage();
                    // Because && stops at the first false, the clear operation is never started
                    // when selectAddress rejects the address.
                    return selectAddress(c, c.args[0]) && btRstDataLoggerClick(c.station);
                });

} // namespace
} // namespace qm::cli
