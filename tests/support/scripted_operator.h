#pragma once
// An operator that answers from a script and records every text shown. A dialog
// nobody expected fails the test.

#include "core/common/operator.h"
#include "support/qt_print.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

namespace qm::test {

class ScriptedOperator final : public Operator {
public:
    struct Shown {
        QString kind; // "message", "question", "input", "error"
        QString text;
        // Set for a question whose default button abandons it.
        bool abandonByDefault = false;
        bool operator==(const Shown &) const = default;
    };

    void message(const QString &text) override { shown.push_back({QStringLiteral("message"), text}); }
    void error(const QString &text) override { shown.push_back({QStringLiteral("error"), text}); }

    Answer question(const QString &text, Buttons, DefaultButton def = DefaultButton::Affirm) override
    {
        shown.push_back({QStringLiteral("question"), text, def == DefaultButton::Abandon});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return Answer::Cancel;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    Answer titledQuestion(const QString &title, const QString &text, Buttons buttons,
                          DefaultButton def = DefaultButton::Affirm) override
    {
        titles << title;
        return question(text, buttons, def);
    }

    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &def) override
    {
        shown.push_back({QStringLiteral("input"), caption + QLatin1Char('|') + prompt + QLatin1Char('|') + def});
        if (inputs.empty()) {
            ADD_FAILURE() << "unexpected input box: " << caption.toStdString();
            return std::nullopt;
        }
        const auto a = inputs.front();
        inputs.pop_front();
        return a;
    }

    // The texts of the message boxes shown, in order.
    QStringList messages() const
    {
        QStringList m;
        for (const Shown &s : shown)
            if (s.kind == QLatin1String("message"))
                m << s.text;
        return m;
    }
    void clear() { shown.clear(); }

    std::vector<Shown> shown;
    // The titles of the questions that have their own, in order.
    QStringList titles;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
};

} // namespace qm::test
