#pragma once
// The operator of the command line: every message box is printed on its own
// line; questions and input boxes take their answers from the command line.

#include "core/common/operator.h"

#include <QStringList>
#include <QTextStream>

namespace qm::cli {

class CliOperator final : public Operator {
public:
    explicit CliOperator(QTextStream &out) : out_(out) {}

    void message(const QString &text) override;
    Answer question(const QString &text, Buttons buttons, DefaultButton def = DefaultButton::Affirm) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &def) override;
    void error(const QString &text) override;

    // True once an error was shown: a message ending in an E code, or a general
    // error report. An operation may carry on after one (start-up does), but
    // the exit code must still tell a script that something went wrong.
    bool errorShown() const { return errorMessages > 0 || errors > 0; }

    bool assumeYes = false;
    // The stream is the journal: each text carries its priority (by its code).
    bool journal = false;
    QStringList inputs;    // answers to input boxes, in order
    int errors = 0;        // general error reports shown
    int errorMessages = 0; // messages with an E code shown

private:
    QTextStream &out_;
};

} // namespace qm::cli
