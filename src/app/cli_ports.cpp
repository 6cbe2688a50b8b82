// The serial ports present, as the window's port list shows them.

#include "cli_commands.h"
#include "core/settings/startup.h"
#include "core/station.h"

namespace qm::cli {
namespace {

const CommandRegistration listPorts(
    QStringLiteral("ports"), QStringLiteral("ports                  lista as portas seriais (indice PSerial e nome)"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return false;
        const QStringList names = sortedPortList(c.station.port);
        for (int i = 0; i < names.size(); ++i)
            c.out << i << '\t' << names[i] << (names[i] == c.station.port.portName() ? "\t*" : "") << Qt::endl;
        return true;
    });

} // namespace
} // namespace qm::cli
