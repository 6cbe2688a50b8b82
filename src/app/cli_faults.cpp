// Watchdog fault commands of qm7305-cli: poll units, list, annotate and clear
// the fault rows.

#include "cli_commands.h"
#include "core/faults/fault_log.h"
#include "core/faults/fault_poll.h"
#include "core/faults/fault_rows.h"
#include "core/station.h"

#include <QFile>
#include <QLocale>

namespace qm::cli {
namespace {

// The exit code of a poll that found a unit not "ok".
constexpr int kExitFault = 3;

bool poll(Context &c)
{
    if (c.args.size() != 2 || c.args[0] != QLatin1String("--units")) {
        c.out << "Uso: faults poll --units 1,2" << Qt::endl;
        return false;
    }
    if (!selectAddresses(c, c.args[1]))
        return false;
    const auto states = PollSelectedUnits(c.station);
    if (!states)
        return false;
    bool fault = false;
    for (const UnitFaultState &u : *states) {
        c.out << "Unidade " << u.address << " (" << u.name << "): " << u.state << Qt::endl;
        fault = fault || u.fault();
    }
    if (fault)
        c.exitCode = kExitFault;
    return !fault;
}

QString csvField(const QString &v)
{
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n')))
        return v;
    return QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool list(Context &c)
{
    QDate since;
    QString csvPath;
    for (int i = 0; i < c.args.size(); ++i) {
        const QString &a = c.args[i];
        if (a == QLatin1String("--since") && i + 1 < c.args.size()) {
            since = QDate::fromString(c.args[++i], QStringLiteral("dd/MM/yyyy"));
            if (!since.isValid()) {
                c.out << "Data invalida (DD/MM/AAAA): " << c.args[i] << Qt::endl;
                return false;
            }
        } else if (a == QLatin1String("--csv") && i + 1 < c.args.size()) {
            csvPath = c.args[++i];
        } else {
            c.out << "Uso: faults list [--since DD/MM/AAAA] [--csv ARQUIVO]" << Qt::endl;
            return false;
        }
    }
    Station &s = c.station;
    if (!s.db.isOpen() && !s.db.open(s.dir.databasePath())) {
        c.out << kE038 << Qt::endl;
        return false;
    }
    QFile file(csvPath);
    QTextStream csv(&file);
    if (!csvPath.isEmpty()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            c.out << "Nao foi possivel gravar " << csvPath << ": " << file.errorString() << Qt::endl;
            return false;
        }
        QStringList header;
        for (int col = 0; col < kFaultColumnCount; ++col)
            header << faultColumnName(col);
        csv << header.join(QLatin1Char(',')) << '\n';
    }
    int count = 0;
    FaultRows rows(s.db);
    const bool ok = rows.forEachSince(since, [&](const FaultRowText &r) {
        const QStringList fields{QString::number(r.id),     r.Endereco.toString(),    r.NomeServo, r.Data_Tx, r.Hora_Tx,
                                 r.Estado_Servo.toString(), r.Motivo_Falha.toString()};
        ++count;
        if (csvPath.isEmpty()) {
            c.out << fields.join(QStringLiteral(" | ")) << Qt::endl;
            return;
        }
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        csv << quoted.join(QLatin1Char(',')) << '\n';
    });
    if (!ok) {
        c.out << kE038 << Qt::endl;
        return false;
    }
    if (!csvPath.isEmpty()) {
        csv.flush();
        file.close();
        if (csv.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
            c.out << "Nao foi possivel gravar " << csvPath << ": " << file.errorString() << Qt::endl;
            return false;
        }
        c.out << count << " linhas gravadas em " << csvPath << Qt::endl;
    }
    return true;
}

bool note(Context &c)
{
    bool ok = false;
    const qint64 id = c.args.value(0).toLongLong(&ok);
    if (c.args.size() < 2 || !ok) {
        c.out << "Uso: faults note ID TEXTO" << Qt::endl;
        return false;
    }
    Station &s = c.station;
    if (!s.db.isOpen() && !s.db.open(s.dir.databasePath())) {
        c.out << kE038 << Qt::endl;
        return false;
    }
    if (!FaultRows(s.db).row(id)) {
        c.out << "Registro " << id << " nao existe." << Qt::endl;
        return false;
    }
    // As the window does: the text answers the input box for the row chosen.
    FaultLog log;
    log.currentId = id;
    c.op.inputs.prepend(c.args.mid(1).join(QLatin1Char(' ')));
    return btAnotarFalhaClick(s, log);
}

bool clear(Context &c)
{
    if (!c.args.isEmpty()) {
        c.out << "Uso: faults clear (com --yes para nao perguntar)" << Qt::endl;
        return false;
    }
    FaultLog log;
    return btApagarTabClick(c.station, log);
}

const CommandRegistration pollCommand(
    QStringLiteral("faults poll"),
    QStringLiteral("faults poll --units 1,2 le o estado de falha (WDT) das unidades; sai com 3 se alguma nao esta ok"),
    poll);
const CommandRegistration
    listCommand(QStringLiteral("faults list"),
                QStringLiteral("faults list [--since DD/MM/AAAA] [--csv ARQUIVO] lista as falhas"), list);
const CommandRegistration
    noteCommand(QStringLiteral("faults note"),
                QStringLiteral("faults note ID TEXTO anota o motivo da falha (ate 255 caracteres)"), note);
const CommandRegistration clearCommand(QStringLiteral("faults clear"),
                                       QStringLiteral("faults clear apaga toda a tabela de falhas (pergunta; --yes)"),
                                       clear);

} // namespace
} // namespace qm::cli
