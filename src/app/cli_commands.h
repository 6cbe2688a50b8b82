#pragma once
// The command table of qm7305-cli. Each group of commands lives in its own file
// and registers itself with a static CommandRegistration, with the options the
// command takes; the words and options after its name are parsed before any
// command runs.

#include "cli_operator.h"
#include "core/analytics/result_json.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <optional>

namespace qm {
class Station;
}

namespace qm::cli {

// What a command that prints data prints: its default (readings as text,
// listings as CSV) or JSON.
enum class Format { Default, Json };

struct Context {
    Station &station;
    CliOperator &op;
    QTextStream &out; // the data: readings and listings
    QTextStream &err; // messages, status lines, what a file write did
    QStringList args; // the positional words after the command's name
    const QCommandLineParser &options;
    QString usage; // the command's line of the help
    Format format = Format::Default;
    // An exit code other than 1 for a command that did not succeed (0: the default).
    int exitCode = 0;
    // Options as a run for one line of --all-lines sees them: a null text is an
    // option not given.
    QHash<QString, QString> overrides = {};

    bool json() const { return format == Format::Json; }
    bool isSet(const QString &name) const
    {
        const auto it = overrides.constFind(name);
        return it != overrides.cend() ? !it->isNull() : options.isSet(name);
    }
    QString value(const QString &name) const
    {
        const auto it = overrides.constFind(name);
        return it != overrides.cend() ? *it : options.value(name);
    }
    // Says how the command is used, on the error stream, and makes the exit
    // code the one of a wrong command line. Returns false.
    bool badUsage();
};

using Command = std::function<bool(Context &)>;

// Commands that print data take --format.
enum class Prints { Messages, Data };

struct CommandInfo {
    Command run;
    QString usage; // one line for the help text
    QList<QCommandLineOption> options;
    Prints prints = Prints::Messages;
};

std::map<QString, CommandInfo> &commandTable();

struct CommandRegistration {
    CommandRegistration(const QString &name, const QString &usage, Command run, QList<QCommandLineOption> options = {},
                        Prints prints = Prints::Messages)
    {
        commandTable()[name] = CommandInfo{std::move(run), usage, std::move(options), prints};
    }
};

// An option with a value, and one hidden from the help (an earlier spelling).
QCommandLineOption valueOption(const QString &name, const QString &valueName = QStringLiteral("VALOR"));
QCommandLineOption hiddenValueOption(const QString &name);

// --line NOME: a listing reads another line's rows of a shared database.
QCommandLineOption lineOption();
// Applies --line when it is given; false (said on the error stream) when the
// line's machines cannot be read.
bool useLineOption(Context &c);

// --all-lines: a listing of every line of a shared database, one document.
QCommandLineOption allLinesOption();

// Which units a run for one line of --all-lines takes.
enum class UnitsPerLine {
    AsGiven,       // --units as given (or none), whatever line
    MachinesOfLine // the line's machines, only those of --units when it is given; a line without any is left out
};
// Which output a merged --csv file takes the place of.
enum class CsvFile {
    Beside, // the document is printed and written to the file
    Instead // the document goes to the file only
};

// Runs `command` once for every line of the database, the station showing that
// line, and prints one document of all: the CSV with a first column "Linha",
// the JSON rows with a key "Linha"; --csv gets the whole CSV. What a run says
// on the error stream is said after "Linha NOME: ". Nothing when --all-lines is
// not given (the command runs as it stands); else whether every run succeeded.
std::optional<bool> runOnAllLines(Context &c, const Command &command, UnitsPerLine units, CsvFile file);

// Selects one machine-list entry as a click in the list would; prints why not.
bool selectAddress(Context &c, const QString &text);
// Selects several entries ("1,2,5") as a multiple selection in the list would.
bool selectAddresses(Context &c, const QString &list);

// Writes `value` as one JSON document on the data stream.
void printJson(Context &c, const QJsonValue &value);

// Writes a CSV document to `path` whole or not at all; says so on the error stream.
bool writeCsvTo(Context &c, const QString &path, const QByteArray &data);

} // namespace qm::cli
