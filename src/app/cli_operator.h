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

    bool assumeYes = false;
    QStringList inputs; // answers to input boxes, in order
    int errors = 0;     // general error reports shown

private:
    QTextStream &out_;
};

} // namespace qm::cli
