// Hour-meter and lifetime-totals commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/hour_meter_ops.h"
#include "core/device/hour_totals.h"
#include "core/station.h"

namespace qm::cli {
namespace {

void printHourMeter(Context &c)
{
    const ViewState &v = c.station.view;
    auto line = [&](const char *caption, const char *field) {
        c.out << v.text(QString::fromLatin1(caption)) << ": " << v.text(QString::fromLatin1(field)) << Qt::endl;
    };
    line("Label10", "Edit6");
    line("Label11", "Edit7");
    line("Label12", "Edit8");
    c.out << "Hon: " << v.text(QStringLiteral("Edit9")) << Qt::endl;
    c.out << "Energizado: " << v.text(QStringLiteral("Edit10")) << Qt::endl;
    c.out << "partida: " << v.text(QStringLiteral("teData")) << Qt::endl;
}

void printTotals(Context &c)
{
    const ViewState &v = c.station.view;
    c.out << "Totalizacao (1/1000 horas) Trabalhado: " << v.text(QStringLiteral("edTotOn"))
          << "  Parado: " << v.text(QStringLiteral("edTotOff")) << "  Energizado: " << v.text(QStringLiteral("edTotLin"))
          << Qt::endl;
}

// The machine table and the maintenance tables live in the database.
bool openDatabase(Context &c)
{
    Station &s = c.station;
    if (s.db.isOpen() || s.db.open(s.dir.databasePath()))
        return true;
    c.out << "Banco de dados nao encontrado: " << s.dir.databasePath() << Qt::endl;
    return false;
}

const CommandRegistration readHourMeter(
    QStringLiteral("hourmeter read"),
    QStringLiteral("hourmeter read ENDERECO [--hundredths]  le o horimetro (em 1/100 h com --hundredths)"),
    [](Context &c) {
        QStringList args = c.args;
        const bool hundredths = args.removeAll(QStringLiteral("--hundredths")) > 0;
        if (args.size() != 1 || !selectAddress(c, args[0]))
            return false;
        openDatabase(c); // without it the read still shows the unit's times, and says so (W028)
        c.station.view.setChecked(QStringLiteral("CheckBox2"), hundredths);
        if (!btLeHorimClick(c.station))
            return false;
        printHourMeter(c);
        return true;
    });

const CommandRegistration resetHourMeter(
    QStringLiteral("hourmeter reset"),
    QStringLiteral("hourmeter reset ENDERECO  reinicia o horimetro (0 = todas as unidades; confirme com --yes)"),
    [](Context &c) {
        if (c.args.size() != 1 || !selectAddress(c, c.args[0]) || !openDatabase(c))
            return false;
        if (!btRstHorimClick(c.station))
            return false;
        c.out << "partida: " << c.station.view.text(QStringLiteral("teData")) << Qt::endl;
        return true;
    });

const CommandRegistration totals(
    QStringLiteral("totals"),
    QStringLiteral("totals ENDERECO           le o horimetro e atualiza as horas acumuladas da unidade"),
    [](Context &c) {
        if (c.args.size() != 1 || !selectAddress(c, c.args[0]) || !openDatabase(c))
            return false;
        if (c.station.selection.currentAddress() == 0) {
            c.out << kW27 << Qt::endl;
            return false;
        }
        ReadHourMeter(c.station);
        switch (UpdateHourTotals(c.station)) {
        case TotalsUpdate::Updated:
            printTotals(c);
            return true;
        case TotalsUpdate::ReadFailed:
            printTotals(c);
            return false;
        case TotalsUpdate::NotEnrolled:
            c.out << "Unidade " << c.args[0] << " sem cadastro na tabela Manutencao" << Qt::endl;
            return false;
        case TotalsUpdate::StoreFailed:
            c.out << "Falha ao gravar na tabela Manutencao" << Qt::endl;
            return false;
        }
        return false;
    });

} // namespace
} // namespace qm::cli
