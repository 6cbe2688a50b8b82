#include "cli_commands.h"

#include "core/settings/line_name.h"

#include "core/analytics/result_csv.h"
#include "core/common/command_line.h"
#include "core/station.h"

#include <QJsonDocument>

namespace qm::cli {

std::map<QString, CommandInfo> &commandTable()
{
    static std::map<QString, CommandInfo> table;
    return table;
}

bool Context::badUsage()
{
    err << "Uso: " << usage.section(QStringLiteral("  "), 0, 0).trimmed() << Qt::endl;
    exitCode = kExitUsage;
    return false;
}

QCommandLineOption valueOption(const QString &name, const QString &valueName)
{
    return QCommandLineOption(name, QString(), valueName);
}

QCommandLineOption lineOption()
{
    return QCommandLineOption(QStringLiteral("line"), QString(), QStringLiteral("LINHA"));
}

bool useLineOption(Context &c)
{
    if (!c.isSet(QStringLiteral("line")))
        return true;
    QString error;
    if (showLine(c.station, c.value(QStringLiteral("line")), &error))
        return true;
    c.err << error << Qt::endl;
    return false;
}

QCommandLineOption hiddenValueOption(const QString &name)
{
    QCommandLineOption o(name, QString(), QStringLiteral("VALOR"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    return o;
}

bool selectAddresses(Context &c, const QString &list)
{
    Station &s = c.station;
    QList<int> addrs;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int addr = part.trimmed().toInt(&ok);
        if (!ok || addr < 0 || addr >= s.machines.count()) {
            c.err << "Endereco " << part << " nao esta na lista de maquinas" << Qt::endl;
            return false;
        }
        addrs << addr;
    }
    if (addrs.isEmpty()) {
        c.err << "Nenhum endereco informado" << Qt::endl;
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
        c.err << "Informe um so endereco" << Qt::endl;
        return false;
    }
    return selectAddresses(c, text);
}

void printJson(Context &c, const QJsonValue &value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    c.out << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    c.out.flush();
}

QJsonValue jsonNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok)
        return QJsonValue(n);
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double d = t.toDouble(&ok);
    return ok ? QJsonValue(d) : QJsonValue(text);
}

QJsonValue jsonMoment(const QString &dayFirst)
{
    const QString t = dayFirst.simplified();
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (dt.isValid())
        return dt.toString(Qt::ISODate);
    const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (d.isValid())
        return d.toString(Qt::ISODate);
    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

bool writeCsvTo(Context &c, const QString &path, const QByteArray &data)
{
    QString error;
    if (!writeCsvFile(path, data, &error)) {
        c.err << "Falha ao gravar " << path << ": " << error << Qt::endl;
        return false;
    }
    c.err << "CSV gravado: " << path << Qt::endl;
    return true;
}

} // namespace qm::cli
