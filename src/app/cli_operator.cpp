#include "cli_operator.h"

#include <QRegularExpression>

namespace qm::cli {

void CliOperator::message(const QString &text)
{
    // The code closes the text, after a blank or attached to the last word.
    static const QRegularExpression errorCode(QStringLiteral("E\\d{3}\\s*$"));
    if (errorCode.match(text).hasMatch())
        ++errorMessages;
    out_ << text << Qt::endl;
}

void CliOperator::error(const QString &text)
{
    ++errors;
    out_ << text << Qt::endl;
}

Answer CliOperator::question(const QString &text, Buttons buttons, DefaultButton)
{
    const bool yes = assumeYes;
    const Answer a = buttons == Buttons::OkCancel ? (yes ? Answer::Ok : Answer::Cancel)
                     : buttons == Buttons::Ok     ? Answer::Ok
                                                  : (yes ? Answer::Yes : Answer::No);
    out_ << text << (yes ? " [sim]" : " [nao]") << Qt::endl;
    return a;
}

std::optional<QString> CliOperator::input(const QString &caption, const QString &prompt, const QString &)
{
    out_ << caption << (prompt.isEmpty() ? QString() : QStringLiteral(": ") + prompt);
    if (inputs.isEmpty()) {
        out_ << " [cancelado]" << Qt::endl;
        return std::nullopt;
    }
    const QString a = inputs.takeFirst();
    out_ << " [" << a << "]" << Qt::endl;
    return a;
}

} // namespace qm::cli
