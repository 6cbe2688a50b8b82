#pragma once
// A command's synopsis ("clock read ENDERECO [--format json]") is its grammar:
// the words and options it shows are the ones checked before any command of a
// chain runs, so that a wrong value is a usage error (exit 2, nothing done,
// nothing printed on the data stream) and the help never says other than the
// check does.
//
// In a synopsis: a word in capitals is a value to give (ENDERECO, DD/MM/AAAA);
// A|B|C is one of those words; [...] is optional; an option outside brackets
// must be given; a last word ending in "..." takes the rest of the words;
// WORD|--option is the word or, instead of it, the option.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <vector>

namespace qm::cli {

struct CommandInfo;

struct WordSpec {
    QString placeholder; // as the synopsis writes it, without brackets or "..."
    bool optional = false;
    bool rest = false; // takes the remaining words
    // "SEGUNDOS|--clear": the option given instead of the word.
    QString orOption;
};

struct OptionSpec {
    QString name;        // without dashes
    QString placeholder; // its value's placeholder; empty for a flag
    bool required = false;
};

struct Syntax {
    std::vector<WordSpec> words;
    std::vector<OptionSpec> options;
};

// The synopsis of a usage line: the text before its first double blank.
QString synopsisOf(const QString &usage);
// The one-line summary after it.
QString summaryOf(const QString &usage);
// The grammar of the command `name` (whose words its usage begins with).
Syntax syntaxOf(const QString &name, const CommandInfo &info);

// What is wrong with `words` and the options `parser` saw for the command
// `name`; an empty text when nothing is.
QString checkCommandLine(const QString &name, const CommandInfo &info, const QStringList &words,
                         const QCommandLineParser &parser);

// The texts of the refusals, one name each.
inline const QString kBadDate = QStringLiteral("Data invalida (DD/MM/AAAA): ");
inline const QString kBadHours = QStringLiteral("Horas invalidas: ");
inline const QString kBadMoment = QStringLiteral("Momento invalido (DD/MM/AAAA HH:MM:SS): ");
inline const QString kBadCycle = QStringLiteral("Ciclo ideal invalido (segundos por peca, maior que zero): ");

} // namespace qm::cli
