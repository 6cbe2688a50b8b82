#include "cli_commands.h"

#include "core/station.h"

namespace qm::cli {

std::map<QString, CommandInfo> &commandTable()
{
    static std::map<QString, CommandInfo> table;
    return table;
}

bool selectAddresses(Context &c, const QString &list)
{
    Station &s = c.station;
    QList<int> addrs;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int addr = part.trimmed().toInt(&ok);
        if (!ok || addr < 0 || addr >= s.machines.count()) {
            c.out << "Endereco " << part << " nao esta na lista de maquinas" << Qt::endl;
            return false;
        }
        addrs << addr;
    }
    if (addrs.isEmpty()) {
        c.out << "Nenhum endereco informado" << Qt::endl;
        return false;
    }
    s.machines.clearSelection();
    for (int a : addrs)
        s.machines.setSelected(a, true);
    s.machines.setCurrentItem(addrs.first());
    return s.BuildSelection();
}

bool selectAddress(Context &c, const QString &text)
{
    if (text.contains(QLatin1Char(','))) {
        c.out << "Informe um so endereco" << Qt::endl;
        return false;
    }
    return selectAddresses(c, text);
}

} // namespace qm::cli
