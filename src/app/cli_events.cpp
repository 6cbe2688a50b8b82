// The event table, the communication log and the database path in qm7305-cli.

#include "cli_commands.h"
#include "core/analytics/unit_rows.h"
#include "core/common/text_file.h"
#include "core/settings/database_path.h"
#include "core/station.h"
#include "core/store/event_purge.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qm::cli {
namespace {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString t = text;
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString yyyymmdd(const QString &dayFirst)
{
    const auto d = parseDayFirstDate(dayFirst);
    return d ? d->toString(QStringLiteral("yyyyMMdd")) : QString();
}

const char *const kListUsage = "events list [--unit N] [--from DD/MM/AAAA --to DD/MM/AAAA] [--csv ARQUIVO]";

// Rows are read one at a time in table order and written out as they come, so
// a table of any size lists in constant memory.
bool listEvents(Context &c)
{
    QString unit, from, to, csv;
    for (int i = 0; i < c.args.size(); ++i) {
        const QString &w = c.args[i];
        QString *target = w == QLatin1String("--unit") ? &unit
                          : w == QLatin1String("--from") ? &from
                          : w == QLatin1String("--to")   ? &to
                          : w == QLatin1String("--csv")  ? &csv
                                                         : nullptr;
        if (!target || i + 1 >= c.args.size()) {
            c.out << "Uso: " << kListUsage << Qt::endl;
            return false;
        }
        *target = c.args[++i];
    }
    QString fromKey, toKey;
    if (!from.isEmpty() || !to.isEmpty()) {
        fromKey = yyyymmdd(from);
        toKey = yyyymmdd(to);
        if (fromKey.isEmpty() || toKey.isEmpty()) {
            c.out << "Datas invalidas: use DD/MM/AAAA em --from e --to" << Qt::endl;
            return false;
        }
    }
    Station &s = c.station;
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        c.op.message(kE053);
        return false;
    }
    QString sql = QStringLiteral("SELECT * FROM tbHorimetro WHERE 1");
    QVariantList values;
    if (!unit.isEmpty()) {
        sql += QStringLiteral(" AND Endereco = ?");
        values << unit;
    }
    if (!fromKey.isEmpty()) {
        sql += QStringLiteral(" AND ") + kDataLinKeySql + QStringLiteral(" BETWEEN ? AND ?");
        values << fromKey << toKey;
    }
    sql += QStringLiteral(" ORDER BY id");
    QSqlQuery q(s.events.connection());
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok) {
        c.out << "Falha ao ler tbHorimetro: " << q.lastError().text() << Qt::endl;
        return false;
    }
    QSaveFile file(csv);
    QTextStream fileOut(&file);
    if (!csv.isEmpty() && !file.open(QIODevice::WriteOnly)) {
        c.out << "Falha ao gravar " << csv << ": " << file.errorString() << Qt::endl;
        return false;
    }
    QTextStream &out = csv.isEmpty() ? c.out : fileOut;
    const QSqlRecord rec = q.record();
    QStringList header;
    for (int i = 0; i < rec.count(); ++i)
        header << rec.fieldName(i);
    out << header.join(QLatin1Char(';')) << "\r\n";
    qint64 rows = 0;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < rec.count(); ++i)
            cells << csvField(q.value(i).toString());
        out << cells.join(QLatin1Char(';')) << "\r\n";
        ++rows;
    }
    if (q.lastError().isValid()) {
        c.out << "Falha ao ler tbHorimetro: " << q.lastError().text() << Qt::endl;
        return false;
    }
    if (!csv.isEmpty()) {
        fileOut.flush();
        if (!file.commit()) {
            c.out << "Falha ao gravar " << csv << ": " << file.errorString() << Qt::endl;
            return false;
        }
        c.out << rows << " linhas gravadas em " << csv << Qt::endl;
    }
    return true;
}

const CommandRegistration eventsList(QStringLiteral("events list"),
                                     QString::fromLatin1(kListUsage) + QStringLiteral("  lista a tabela de eventos"),
                                     listEvents);

const CommandRegistration eventsPurge(QStringLiteral("events purge"),
                                      QStringLiteral("events purge            apaga a tabela de eventos (confirme com --yes)"),
                                      [](Context &c) {
                                          return c.args.isEmpty() && purgeEventTable(c.station) == PurgeResult::Purged;
                                      });

const CommandRegistration logShow(QStringLiteral("log show"),
                                  QStringLiteral("log show                mostra o arquivo de log de comunicacao"),
                                  [](Context &c) {
                                      const auto lines = readTextLines(c.station.dir.logPath());
                                      if (!lines) {
                                          c.out << "Falha ao ler " << c.station.dir.logPath() << Qt::endl;
                                          return false;
                                      }
                                      for (const QString &l : *lines)
                                          c.out << l << Qt::endl;
                                      return true;
                                  });

const CommandRegistration logClear(QStringLiteral("log clear"),
                                   QStringLiteral("log clear               esvazia o arquivo de log (confirme com --yes)"),
                                   [](Context &c) { return c.args.isEmpty() && Button15Click(c.station); });

const CommandRegistration dbpathShow(QStringLiteral("dbpath show"),
                                     QStringLiteral("dbpath show             mostra o caminho do banco de eventos"),
                                     [](Context &c) {
                                         Station &s = c.station;
                                         c.out << "Caminho=" << s.config.databasePath << Qt::endl;
                                         c.out << eventDatabasePath(s.config.databasePath, s.dir) << Qt::endl;
                                         return true;
                                     });

const CommandRegistration dbpathSet(QStringLiteral("dbpath set"),
                                    QStringLiteral("dbpath set CAMINHO      grava o caminho do banco de eventos"),
                                    [](Context &c) {
                                        if (c.args.size() != 1 || c.args[0].isEmpty()) {
                                            c.op.message(kW037);
                                            return false;
                                        }
                                        return setDatabasePath(c.station, c.args[0]) == PathChange::Changed;
                                    });

} // namespace
} // namespace qm::cli
