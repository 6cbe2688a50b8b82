/*
 * Turns a command's synopsis into a grammar and checks a parsed command line against it. syntaxOf
 * walks the synopsis tokens after the command's own words. It tracks bracket depth to tell
 * optional from required, and collects the positional words and the options with their value
 * placeholders. checkCommandLine counts the given words against that grammar and runs checkValue
 * on each word and on each set option's value. It also demands the required options and refuses
 * two options of an either-or pair given together. It returns the first failure's message, and an
 * empty text means the line may run.
 */
#include "cli_syntax.h"

#include "cli_commands.h"
#include "core/common/regional.h"
#include "core/oee/oee_table.h"
#include "core/oee/shift_calendar.h"

#include <QDate>
#include <QRegularExpression>

namespace qm::cli {

namespace {

// Removes leading '[' and trailing ']' and adds how many to the counters, which the caller turns
// into bracket depth. For example, "[--format" gives "--format" with opened 1, and "json]" gives
// "json" with closed 1.
QString stripped(QString word, int *opened, int *closed)
{
    while (word.startsWith(QLatin1Char('['))) {
        word.remove(0, 1);
        ++*opened;
    }
    while (word.endsWith(QLatin1Char(']'))) {
        word.chop(1);
        ++*closed;
    }
    return word;
}

// An option takes a value when the command declares it with a value name. An option the command
// does not declare takes one only if it is named format.
bool takesValue(const CommandInfo &info, const QString &name)
{
    for (const QCommandLineOption &o : info.options)
        if (o.names().contains(name))
            return !o.valueName().isEmpty();
    return name == QLatin1String("format");
}

// Refuses text that is not an integer or that falls outside min..max, both ends included.
std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// Joins the choices with commas and puts "ou" before the last: A, B ou C. A single choice stands
// alone, and no choices give an empty text.
QString choicesText(const QStringList &choices)
{
    return choices.size() < 2 ? choices.join(QString())
                              : choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ")
                                    + choices.last();
}

// What is wrong with `value` given for `placeholder` (of `option` when it is an
// option's value) of the command `command`; empty when nothing is. Texts
// (names, paths, notes) and the times the schedule checks itself, with the
// window's messages, are not judged here.
QString checkValue(const QString &command, const QString &placeholder, const QString &option, const QString &value)
{
    // Messages name an option as --name and a positional word by its placeholder.
    const QString what = option.isEmpty() ? placeholder : QStringLiteral("--") + option;
    // Words whose range is the command's own.
    if (command == QLatin1String("refugos set") && placeholder == QLatin1String("N"))
        return wholeNumber(value, 0, 1000000000)
                   ? QString()
                   : QStringLiteral("Refugos invalidos (um numero de 0 em diante): ") + value;
    if (command == QLatin1String("motivos minimo") && placeholder == QLatin1String("SEGUNDOS"))
        return wholeNumber(value, 0, 86400)
                   ? QString()
                   : QStringLiteral("Parada minima invalida (segundos, de 0 a 86400): ") + value;
    if (command == QLatin1String("machines cycle") && placeholder == QLatin1String("SEGUNDOS"))
        return oee::parseCycle(value) ? QString() : kBadCycle + value;
    if (placeholder == QLatin1String("HH:MM"))
        return oee::parseClock(value) ? QString() : QStringLiteral("Hora invalida (HH:MM): ") + value;
    if (placeholder == QLatin1String("DIAS"))
        return oee::parseDays(value)
                   ? QString()
                   : QStringLiteral("Dias invalidos (de 1 a 7, segunda = 1; por exemplo 1-5): ") + value;
    if (placeholder.startsWith(QLatin1String("HH:MM-HH:MM")))
        return oee::parseBreaks(value)
                   ? QString()
                   : QStringLiteral("Pausas invalidas (HH:MM-HH:MM, separadas por virgula): ") + value;
    if (placeholder == QLatin1String("INICIO")) {
        static const QRegularExpression form(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        return form.match(value).hasMatch()
                       && QDateTime::fromString(value, QStringLiteral("dd/MM/yyyy HH:mm:ss")).isValid()
                   ? QString()
                   : kBadMoment + value;
    }
    // Choices match without regard to case. The refusal lists them, worded for a positional word
    // or for an option.
    if (placeholder.contains(QLatin1Char('|'))) {
        const QStringList choices = placeholder.split(QLatin1Char('|'));
        for (int i = 0; i < choices.size(); ++i) {
            // A word to choose on its own (a schedule's slot) may also be given by its place: T1 or 1.
            if (choices[i].compare(value, Qt::CaseInsensitive) == 0
                || (option.isEmpty() && value == QString::number(i + 1)))
                return {};
        }
        return option.isEmpty() ? QStringLiteral("Valor invalido: ") + value + QStringLiteral(" (use ")
                                      + choicesText(choices) + QLatin1Char(')')
                                : what + QStringLiteral(": use ") + choicesText(choices);
    }
    // ENDERECO accepts 0, but NOVO, --first and --last need 1 to 247.
    if (placeholder == QLatin1String("ENDERECO"))
        return wholeNumber(value, 0, 247) ? QString() : QStringLiteral("Endereco invalido (de 0 a 247): ") + value;
    if (placeholder == QLatin1String("NOVO") || option == QLatin1String("first") || option == QLatin1String("last"))
        return wholeNumber(value, 1, 247) ? QString() : QStringLiteral("Endereco invalido (de 1 a 247): ") + value;
    // ok is read after toLongLong sets it, since && evaluates left to right. A non-number fails on
    // ok even though toLongLong returns 0 for it.
    if (placeholder == QLatin1String("ID") || placeholder == QLatin1String("ITEM")
        || placeholder == QLatin1String("N")) {
        bool ok = false;
        return value.toLongLong(&ok) >= 1 && ok
                   ? QString()
                   : what + QStringLiteral(" invalido (um numero de 1 em diante): ") + value;
    }
    // VALOR and any placeholder ending in _S, such as HORIMETRO_S, take an integer from 0 up.
    if (placeholder == QLatin1String("VALOR") || placeholder.endsWith(QLatin1String("_S"))) {
        bool ok = false;
        return value.toLongLong(&ok) >= 0 && ok ? QString()
                                                : what + QStringLiteral(" invalido (um numero inteiro): ") + value;
    }
    if (placeholder == QLatin1String("HORAS")) {
        const std::optional<double> hours = parseHours(value);
        return hours && *hours > 0 ? QString() : kBadHours + value;
    }
    // The pattern demands a two-digit day, a two-digit month and a four-digit year, and QDate then
    // checks the calendar. So 31/02/2024 has the right form but is refused.
    if (placeholder == QLatin1String("DD/MM/AAAA")) {
        static const QRegularExpression form(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d$"));
        return form.match(value).hasMatch() && QDate::fromString(value, QStringLiteral("dd/MM/yyyy")).isValid()
                   ? QString()
                   : kBadDate + value;
    }
    // A comma list of addresses, each part trimmed and from 0 to 247. An empty value, or an empty
    // part as in "1,,2", is refused.
    if (placeholder.startsWith(QLatin1String("1,2"))) {
        const QStringList parts = value.split(QLatin1Char(','));
        bool ok = !value.trimmed().isEmpty();
        for (const QString &p : parts)
            ok = ok && wholeNumber(p.trimmed(), 0, 247);
        return ok ? QString()
                  : QStringLiteral("Lista de enderecos invalida (de 0 a 247, separados por virgula): ") + value;
    }
    return {};
}

QString exclusive(const QString &a, const QString &b)
{
    return QStringLiteral("--%1 e --%2: escolha um dos dois").arg(a, b);
}

} // namespace

// With no double blank, section returns the whole text, so the whole usage is the synopsis.
QString synopsisOf(const QString &usage)
{
    return usage.section(QStringLiteral("  "), 0, 0).trimmed();
}

// With no double blank there is no summary.
QString summaryOf(const QString &usage)
{
    const qsizetype gap = usage.indexOf(QStringLiteral("  "));
    return gap < 0 ? QString() : usage.mid(gap).trimmed();
}

Syntax syntaxOf(const QString &name, const CommandInfo &info)
{
    Syntax s;
    const QStringList tokens = synopsisOf(info.usage).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int depth = 0;
    // Reading starts after the command's own words. "watchdog set" has one space, so the first
    // token read is index 2.
    for (qsizetype i = name.count(QLatin1Char(' ')) + 1; i < tokens.size(); ++i) {
        int opened = 0, closed = 0;
        const QString word = stripped(tokens[i], &opened, &closed);
        // Depth rises before the word is classified and falls only after it. So "[--format" and
        // "json]" both count as inside the brackets.
        depth += opened;
        if (word.startsWith(QLatin1String("--"))) {
            const QStringList names = word.split(QLatin1Char('|'));
            // Each alternative of --a|--b becomes its own option, required only when outside
            // brackets. Only a single option whose own token did not close a bracket takes the
            // next token as its value placeholder. So "[--format json]" gives the option format
            // with placeholder "json".
            for (const QString &o : names)
                s.options.push_back({o.mid(2), QString(), depth == 0});
            // An option's value is the word after it.
            if (names.size() == 1 && closed == 0 && takesValue(info, word.mid(2)) && i + 1 < tokens.size())
                s.options.back().placeholder = stripped(tokens[++i], &opened, &closed);
        } else if (word != QLatin1String("|") && !word.isEmpty()) {
            // For example, "[DIAS...]" is optional and takes the rest of the words, and its
            // placeholder loses the dots.
            WordSpec w{word, depth > 0, word.endsWith(QLatin1String("...")), QString()};
            if (w.rest)
                w.placeholder.chop(3);
            // The alternative option is also listed as an optional option, so it is never
            // demanded. A bar at position 0 is not taken as a split.
            if (const qsizetype bar = w.placeholder.indexOf(QLatin1String("|--")); bar > 0) {
                w.orOption = w.placeholder.mid(bar + 3);
                w.placeholder.truncate(bar);
                s.options.push_back({w.orOption, QString(), false});
            }
            s.words.push_back(w);
        }
        depth -= closed;
    }
    return s;
}

QString checkCommandLine(const QString &name, const CommandInfo &info, const QStringList &words,
                         const QCommandLineParser &parser)
{
    const Syntax s = syntaxOf(name, info);
    const QString usage = QStringLiteral("Uso: ") + synopsisOf(info.usage);
    // A word given as its option instead is not there to give.
    std::vector<WordSpec> expected;
    // A word replaced by its option is dropped before counting, so a line giving --clear has one
    // fewer word to give.
    for (const WordSpec &w : s.words)
        if (w.orOption.isEmpty() || !parser.isSet(w.orOption))
            expected.push_back(w);
    size_t required = 0;
    for (const WordSpec &w : expected)
        required += w.optional ? 0 : 1;
    const bool rest = !expected.empty() && expected.back().rest;
    // For example, "watchdog set ENDERECO HORIMETRO_S CONTADOR_S" needs exactly three words: two
    // or four give the usage line. Only a last word with "..." lets extra words through.
    if (size_t(words.size()) < required || (!rest && size_t(words.size()) > expected.size()))
        return usage;
    // Words are matched to expected ones by position. Extra words taken by a rest word are not
    // value-checked.
    for (qsizetype i = 0; i < words.size() && i < qsizetype(expected.size()); ++i) {
        const QString wrong = checkValue(name, expected[size_t(i)].placeholder, QString(), words[i]);
        if (!wrong.isEmpty())
            return wrong;
    }
    const QString synopsis = synopsisOf(info.usage);
    // Options are checked in synopsis order, and the first one missing or wrong is reported.
    for (const OptionSpec &o : s.options) {
        if (o.required && !parser.isSet(o.name))
            return QStringLiteral("Falta a opcao --") + o.name + QLatin1Char('\n') + usage;
        if (!o.placeholder.isEmpty() && parser.isSet(o.name)) {
            const QString wrong = checkValue(name, o.placeholder, o.name, parser.value(o.name));
            if (!wrong.isEmpty())
                return wrong;
        }
    }
    // "[--a | --b]" and "[--a|--b]": one of the two.
    static const QRegularExpression either(QStringLiteral("--([a-z-]+)(?: [A-Z]+)? ?\\| ?--([a-z-]+)"));
    // Pairs are found in the synopsis text itself, with or without blanks around the bar. An
    // optional capital value may follow the first option, so "[--a VALOR | --b]" is also caught.
    for (auto m = either.globalMatch(synopsis); m.hasNext();) {
        const auto hit = m.next();
        if (parser.isSet(hit.captured(1)) && parser.isSet(hit.captured(2)))
            return exclusive(hit.captured(1), hit.captured(2));
    }
    return {};
}

} // namespace qm::cli
