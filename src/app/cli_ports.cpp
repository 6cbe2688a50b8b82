// The serial ports present, as the window's port list shows them.

#include "cli_commands.h"
#include "core/settings/startup.h"
#include "core/station.h"

#include <QFileInfo>

namespace qm::cli {
namespace {

// Registers "ports", which lists the serial ports in the order sortedPortList gives. Each port's
// position in that list is printed as its index. A name that is a symbolic link also shows the
// device it resolves to, and the station's current port is marked. The JSON form carries the same
// four facts per port.
const CommandRegistration listPorts(
    QStringLiteral("ports"),
    QStringLiteral("ports [--format json]  lista as portas seriais (indice PSerial e nome; um nome estavel mostra "
                   "o dispositivo a que leva)"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return c.badUsage();
        // The index printed is the position in this sorted list, so the numbering follows its
        // order.
        const QStringList names = sortedPortList(c.station.port);
        if (c.json()) {
            QJsonArray list;
            for (int i = 0; i < names.size(); ++i) {
                const QFileInfo link(names[i]);
                list.append(QJsonObject{{QStringLiteral("indice"), i},
                                        {QStringLiteral("nome"), names[i]},
                                        {QStringLiteral("dispositivo"),
                                         link.isSymLink() ? QJsonValue(link.canonicalFilePath()) : QJsonValue()},
                                        {QStringLiteral("atual"), names[i] == c.station.port.portName()}});
            }
            printJson(c, list);
            return true;
        }
        for (int i = 0; i < names.size(); ++i) {
            c.out << i << '\t' << names[i];
            // A stable name leads to the kernel name listed beside it.
            const QFileInfo link(names[i]);
            if (link.isSymLink())
                c.out << "\t-> " << link.canonicalFilePath();
            // "*" marks the name equal to the port the station has set.
            if (names[i] == c.station.port.portName())
                c.out << "\t*";
            c.out << Qt::endl;
        }
        return true;
    },
    {}, Prints::Data);

} // namespace
} // namespace qm::cli
