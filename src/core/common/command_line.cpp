#include "core/common/command_line.h"

#include <QRegularExpression>

namespace qm {

QStringList argumentList(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

namespace {

QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

bool parseCommandLine(QCommandLineParser &parser, const QStringList &args, QString *error)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (parser.parse(args))
        return true;
    if (!parser.unknownOptionNames().isEmpty()) {
        *error = kUnknownOption.arg(dashed(parser.unknownOptionNames().first()));
        return false;
    }
    // The other refusals name the option in quotes, in Qt's words (translated
    // when Qt's Portuguese texts are loaded): keep the name, say the rest ourselves.
    // A value given to an option that takes none came as "--opt=value".
    static const QRegularExpression quoted(QStringLiteral("'-*([^'=]*)[^']*'"));
    const QString name = quoted.match(parser.errorText()).captured(1);
    if (name.isEmpty()) {
        *error = parser.errorText();
        return false;
    }
    bool valueGiven = false;
    for (const QString &a : args)
        valueGiven = valueGiven || a.startsWith(dashed(name) + QLatin1Char('='));
    *error = (valueGiven ? kUnexpectedValue : kMissingValue).arg(dashed(name));
    return false;
}

} // namespace qm
