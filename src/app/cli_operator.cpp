/*
 * Answers the program's operator dialogs on the command line with no one at the keyboard: messages
 * and errors are written to out_ through journalText and counted, questions are answered from
 * assumeYes, and input prompts take answers in order from the inputs queue.
 */
#include "cli_operator.h"

#include "core/common/log_priority.h"

namespace qm::cli {

void CliOperator::message(const QString &text)
{
    const LogPriority p = messagePriority(text);
    if (p == LogPriority::Error)
        ++errorMessages;
    out_ << journalText(p, text, journal) << Qt::endl;
}

void CliOperator::error(const QString &text)
{
    ++errors;
    out_ << journalText(LogPriority::Error, text, journal) << Qt::endl;
}

Answer CliOperator::question(const QString &text, Buttons buttons, DefaultButton)
{
    const bool yes = assumeYes;
    // OkCancel gives Ok or Cancel, Ok alone always gives Ok, and any other buttons give Yes or No;
    // the default button is ignored.
    const Answer a = buttons == Buttons::OkCancel ? (yes ? Answer::Ok : Answer::Cancel)
                     : buttons == Buttons::Ok     ? Answer::Ok
                                                  : (yes ? Answer::Yes : Answer::No);
    out_ << journalText(messagePriority(text), text, journal) << (yes ? " [sim]" : " [nao]") << Qt::endl;
    return a;
}

std::optional<QString> CliOperator::input(const QString &caption, const QString &prompt, const QString &)
{
    out_ << journalText(LogPriority::Notice, caption, journal)
         << (prompt.isEmpty() ? QString() : QStringLiteral(": ") + prompt);
    // An empty queue cancels the prompt; each answer is used once, in the order given.
    if (inputs.isEmpty()) {
        out_ << " [cancelado]" << Qt::endl;
        return std::nullopt;
    }
    const QString a = inputs.takeFirst();
    out_ << " [" << a << "]" << Qt::endl;
    return a;
}

} // namespace qm::cli
