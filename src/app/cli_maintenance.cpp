// Maintenance commands of qm7305-cli: enrolment, items, restarts and the due list
// with its CSV and PDF report.

#include "cli_commands.h"
#include "core/common/regional.h"
#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/station.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QTextDocument>

namespace qm::cli {
namespace {

bool parseAddress(Context &c, const QString &text, int *address)
{
    bool ok = false;
    *address = text.toInt(&ok);
    if (!ok || *address < 1 || *address > 247) {
        c.out << "Endereco invalido: " << text << Qt::endl;
        return false;
    }
    return true;
}

QString figure(std::optional<double> v)
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return v ? l.toString(*v, 'f', QLocale::FloatingPointShortest) : QStringLiteral("-");
}

const CommandRegistration
    enrol(QStringLiteral("maintenance enrol"),
          QStringLiteral("maintenance enrol ENDERECO  cadastra a unidade para manutencao"), [](Context &c) {
              if (c.args.size() != 1 || !selectAddress(c, c.args[0]) || !btAddManuClick(c.station))
                  return false;
              c.out << c.station.view.text(kEdit1) << Qt::endl;
              return true;
          });

const CommandRegistration
    add(QStringLiteral("maintenance add"),
        QStringLiteral(
            "maintenance add ENDERECO TAREFA HORAS  nova manutencao a cada HORAS trabalhadas, a partir de agora"),
        [](Context &c) {
            int address = 0;
            if (c.args.size() != 3 || !parseAddress(c, c.args[0], &address))
                return false;
            const std::optional<double> typed = parseHours(c.args[2]);
            const double hours = typed.value_or(0);
            if (!typed || hours <= 0) {
                c.out << "Horas invalidas: " << c.args[2] << Qt::endl;
                return false;
            }
            const auto id = addPlannedItem(c.station, address, c.args[1], hours);
            if (!id)
                return false;
            c.out << "Item " << *id << " cadastrado" << Qt::endl;
            return true;
        });

const CommandRegistration
    list(QStringLiteral("maintenance list"),
         QStringLiteral("maintenance list [ENDERECO]  unidades cadastradas e seus itens (id, tarefa, periodo, inicio, "
                        "restam)"),
         [](Context &c) {
             std::optional<int> only;
             if (c.args.size() > 1)
                 return false;
             if (c.args.size() == 1) {
                 int a = 0;
                 if (!parseAddress(c, c.args[0], &a))
                     return false;
                 only = a;
             }
             QVector<MaintenanceUnit> units;
             if (!loadUnits(c.station, units)) {
                 c.out << kE052Maintenance << Qt::endl;
                 return false;
             }
             bool found = !only;
             for (const MaintenanceUnit &u : std::as_const(units)) {
                 if (only && u.Endereco != *only)
                     continue;
                 found = true;
                 c.out << u.Endereco << " "
                       << QString(u.NomeServo).replace(QStringLiteral("\r\n"), QStringLiteral(", ")) << "  TotOn "
                       << figure(u.TotOn) << " h" << Qt::endl;
                 QVector<MaintenanceItem> items;
                 if (!loadItems(c.station, u.Endereco, items)) {
                     c.out << kE052Maintenance << Qt::endl;
                     return false;
                 }
                 // Hours left as of the stored totals, not as of the last recomputation.
                 for (MaintenanceItem i : std::as_const(items)) {
                     i.TempoRes = remainingHours(i.Periodo, i.TempoIni, u.TotOn);
                     const ItemState st = itemState(i);
                     c.out << "  " << i.id << "\t" << i.Manutencao << "\t" << figure(i.Periodo) << "\t"
                           << figure(i.TempoIni) << "\t" << figure(i.TempoRes)
                           << (st == ItemState::Due       ? "\tVENCIDA"
                               : st == ItemState::DueSoon ? "\tPROXIMA"
                                                          : "")
                           << Qt::endl;
                 }
             }
             if (!found)
                 c.out << "Unidade nao cadastrada: " << *only << Qt::endl;
             return found;
         });

const CommandRegistration
    restart(QStringLiteral("maintenance restart"),
            QStringLiteral("maintenance restart ENDERECO ITEM  reinicia o periodo do item (pergunta: use --yes)"),
            [](Context &c) {
                int address = 0;
                bool ok = false;
                const qint64 id = c.args.size() == 2 ? c.args[1].toLongLong(&ok) : 0;
                if (c.args.size() != 2 || !parseAddress(c, c.args[0], &address) || !ok)
                    return false;
                QVector<MaintenanceItem> items;
                if (!loadItems(c.station, address, items)) {
                    c.out << kE052Maintenance << Qt::endl;
                    return false;
                }
                for (const MaintenanceItem &i : std::as_const(items)) {
                    if (i.id != id)
                        continue;
                    if (!confirm(c.station.op, kAskRestart) || !restartItem(c.station, address, i))
                        return false;
                    c.out << "Item " << id << " reiniciado: restam " << figure(i.Periodo) << " h" << Qt::endl;
                    return true;
                }
                c.out << "Item " << id << " nao encontrado na unidade " << address << Qt::endl;
                return false;
            });

bool writeText(Context &c, const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush())
        return true;
    c.out << "Falha ao gravar " << path << Qt::endl;
    return false;
}

const CommandRegistration
    due(QStringLiteral("maintenance due"),
        QStringLiteral("maintenance due [--refresh] [--pdf ARQ] [--csv ARQ]  lista de manutencao vencida "
                       "(--refresh le antes os horimetros das unidades cadastradas)"),
        [](Context &c) {
            bool refreshFirst = false;
            QString pdf, csv;
            for (int i = 0; i < c.args.size(); ++i) {
                const QString &a = c.args[i];
                if (a == QLatin1String("--refresh"))
                    refreshFirst = true;
                else if (a == QLatin1String("--pdf") && i + 1 < c.args.size())
                    pdf = c.args[++i];
                else if (a == QLatin1String("--csv") && i + 1 < c.args.size())
                    csv = c.args[++i];
                else
                    return false;
            }
            // Without --refresh the list is made from the totals as stored.
            const RefreshTotals refresh = refreshFirst ? RefreshTotals(refreshHourTotals)
                                                       : RefreshTotals([](Station &, uint8_t) { return true; });
            const DueListRun run = btAtualizaManClick(c.station, refresh);
            if (!run.stored)
                return false;
            for (const DueItem &d : run.items)
                c.out << d.Endereco << "\t" << d.NomeServo << "\t" << d.Manutencao << "\t" << figure(d.Periodo) << "\t"
                      << figure(d.TempoRes) << Qt::endl;
            c.out << dueListStatus(run) << Qt::endl;
            bool ok = run.silent.isEmpty();
            if (!csv.isEmpty())
                ok = writeText(c, csv, dueListCsv(run.items).toUtf8()) && ok;
            if (!pdf.isEmpty()) {
                const auto html = reportHtml(c.station, QDateTime::currentDateTime());
                if (!html) {
                    c.out << kE054 << Qt::endl;
                    return false;
                }
                QTextDocument doc;
                doc.setHtml(*html);
                QFile::remove(pdf);
                {
                    QPdfWriter writer(pdf);
                    writer.setPageSize(QPageSize(QPageSize::A4));
                    writer.setTitle(QStringLiteral("Relatorio"));
                    doc.print(&writer);
                }
                if (QFileInfo(pdf).size() <= 0) {
                    c.out << "Falha ao gravar " << pdf << Qt::endl;
                    return false;
                }
                c.out << "Relatorio gravado em " << pdf << Qt::endl;
            }
            return ok;
        });

} // namespace
} // namespace qm::cli
