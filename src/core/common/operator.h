#pragma once
// How an operation speaks to the person at the PC: message boxes, questions and
// input boxes. The window shows real dialogs; tests script the answers.

#include <QString>
#include <optional>

namespace qm {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };
// The button Enter presses. Questions that erase or reset default to the
// abandoning button, so two presses of Enter never destroy anything.
enum class DefaultButton { Affirm, Abandon };

class Operator {
public:
    virtual ~Operator() = default;
    // A modal message box with an OK button.
    virtual void message(const QString &text) = 0;
    // A confirmation box; returns the button pressed.
    virtual Answer question(const QString &text, Buttons buttons, DefaultButton def = DefaultButton::Affirm) = 0;
    // A confirmation box with a title of its own ("ATENCAO").
    virtual Answer titledQuestion(const QString &title, const QString &text, Buttons buttons,
                                  DefaultButton def = DefaultButton::Affirm)
    {
        (void)title;
        return question(text, buttons, def);
    }
    // An input box; std::nullopt when cancelled.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt,
                                         const QString &defaultAnswer) = 0;
    // The general error report for failures no operation catches itself.
    virtual void error(const QString &text) { message(text); }
};

} // namespace qm
