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
    // Qt words the other refusals in English and quotes the option: keep the name.
    static const QRegularExpression quoted(QStringLiteral("'-*([^']*)'"));
    const QString text = parser.errorText();
    const QString name = dashed(quoted.match(text).captured(1));
    if (text.startsWith(QLatin1String("Missing value")))
        *error = kMissingValue.arg(name);
    else if (text.startsWith(QLatin1String("Unexpected value")))
        *error = kUnexpectedValue.arg(name);
    else
        *error = text;
    return false;
}

} // namespace qm
