// Hour-meter and lifetime-totals commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/hour_meter_ops.h"
#include "core/device/hour_totals.h"
#include "core/station.h"

namespace qm::cli {
namespace {

void printHourMeter(Context &c)
{
    // Each field comes from the view state that btLeHorimClick filled. In JSON, "endereco" is the
    // command's address argument as an integer (0 if it is not a number), Hon and Energizado go
    // through jsonNumber, and partida goes through jsonMoment.
    const ViewState &v = c.station.view;
    if (c.json()) {
        printJson(c, QJsonObject{{QStringLiteral("endereco"), c.args.value(0).toInt()},
                                 {QStringLiteral("trabalho"), v.text(QStringLiteral("Edit6"))},
                                 {QStringLiteral("parado"), v.text(QStringLiteral("Edit7"))},
                                 {QStringLiteral("energizado"), v.text(QStringLiteral("Edit8"))},
                                 {QStringLiteral("Hon"), jsonNumber(v.text(QStringLiteral("Edit9")))},
                                 {QStringLiteral("Energizado"), jsonNumber(v.text(QStringLiteral("Edit10")))},
                                 {QStringLiteral("partida"), jsonMoment(v.text(QStringLiteral("teData")))}});
        return;
    }
    // Prints a label's caption, then the field's text, both read from the view, so the captions
    // shown are the labels' own texts and not fixed strings.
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
    // The three totals fields hold thousandths of an hour, as the JSON key names and the text line
    // state.
    const ViewState &v = c.station.view;
    if (c.json()) {
        printJson(
            c, QJsonObject{{QStringLiteral("endereco"), c.args.value(0).toInt()},
                           {QStringLiteral("trabalhado_milesimos_h"), jsonNumber(v.text(QStringLiteral("edTotOn")))},
                           {QStringLiteral("parado_milesimos_h"), jsonNumber(v.text(QStringLiteral("edTotOff")))},
                           {QStringLiteral("energizado_milesimos_h"), jsonNumber(v.text(QStringLiteral("edTotLin")))}});
        return;
    }
    c.out << "Totalizacao (1/1000 horas) Trabalhado: " << v.text(QStringLiteral("edTotOn"))
          << "  Parado: " << v.text(QStringLiteral("edTotOff"))
          << "  Energizado: " << v.text(QStringLiteral("edTotLin")) << Qt::endl;
}

// The machine table and the maintenance tables live in the database.
bool openDatabase(Context &c)
{
    Station &s = c.station;
    // The tables database is found from the configured database path and the station directory.
    const QString path = tablesDatabasePath(s.config.databasePath, s.dir);
    // An already open database is reused. Otherwise it is opened here, and on failure only the
    // short name of the path is printed.
    if (s.db.isOpen() || s.db.open(path))
        return true;
    c.err << "Banco de dados nao encontrado: " << Database::shortName(path) << Qt::endl;
    return false;
}

const CommandRegistration readHourMeter(
    QStringLiteral("hourmeter read"),
    QStringLiteral("hourmeter read ENDERECO [--hundredths] [--format json]  le o horimetro (em 1/100 h com "
                   "--hundredths)"),
    [](Context &c) {
        // The flag is read before the argument check. It only takes effect through CheckBox2
        // below.
        const bool hundredths = c.isSet(QStringLiteral("hundredths"));
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]))
            return false;
        openDatabase(c); // without it the read still shows the unit's times, and says so (W028)
        // CheckBox2 is set before the read handler runs, so that the read uses the unit chosen by
        // --hundredths.
        c.station.view.setChecked(QStringLiteral("CheckBox2"), hundredths);
        if (!btLeHorimClick(c.station))
            return false;
        printHourMeter(c);
        return true;
    },
    {QCommandLineOption(QStringLiteral("hundredths"))}, Prints::Data);

const CommandRegistration resetHourMeter(
    QStringLiteral("hourmeter reset"),
    QStringLiteral("hourmeter reset ENDERECO  reinicia o horimetro (0 = todas as unidades; confirme com --yes)"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        // Unlike read, reset fails without the database. Short-circuiting means the database is
        // not opened when address selection fails.
        if (!selectAddress(c, c.args[0]) || !openDatabase(c))
            return false;
        if (!btRstHorimClick(c.station))
            return false;
        // The new start moment goes to the error stream, which leaves standard output empty for
        // this command.
        c.err << "partida: " << c.station.view.text(QStringLiteral("teData")) << Qt::endl;
        return true;
    });

const CommandRegistration totals(
    QStringLiteral("totals"),
    QStringLiteral("totals ENDERECO [--format json]  le o horimetro e atualiza as horas acumuladas da unidade"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]) || !openDatabase(c))
            return false;
        // Address 0 is refused with message kW27, because totals are kept per unit.
        if (c.station.selection.currentAddress() == 0) {
            c.op.message(kW27);
            return false;
        }
        ReadHourMeter(c.station);
        // The read's outcome is judged by UpdateHourTotals, which reports ReadFailed separately
        // from enrolment and storage failures.
        switch (UpdateHourTotals(c.station)) {
        case TotalsUpdate::Updated:
            printTotals(c);
            return true;
        // When the read failed, the totals are still printed, but the command exits with failure.
        case TotalsUpdate::ReadFailed:
            printTotals(c);
            return false;
        case TotalsUpdate::NotEnrolled:
            c.err << "Unidade " << c.args[0] << " sem cadastro na tabela Manutencao" << Qt::endl;
            return false;
        case TotalsUpdate::StoreFailed:
            c.err << "Falha ao gravar na tabela Manutencao" << Qt::endl;
            return false;
        }
        // Reached only if the result is none of the four enumerators.
        return false;
    },
    {}, Prints::Data);

} // namespace
} // namespace qm::cli
