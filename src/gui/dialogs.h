#pragma once
// The program's dialogs, always shown on the GUI thread: message boxes,
// questions, input boxes and the About box. GuiOperator hands an operation's
// dialogs over from the station thread and waits for the answer.

#include "core/common/operator.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>

class QDialog;


namespace qm::gui {

// The title of the program's message boxes.
inline const QString kDialogTitle = QStringLiteral("Vanteko QM-7305");

class Dialogs : public QObject {
    Q_OBJECT
public:
    explicit Dialogs(QObject *parent = nullptr);

    // The window the dialogs are modal over.
    void setParentWindow(QWidget *w) { parent_ = w; }

    void message(const QString &text);
    void error(const QString &text);
    Answer question(const QString &text, Buttons buttons, DefaultButton def = DefaultButton::Affirm,
                    const QString &title = kDialogTitle);
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &defaultAnswer);
    void information(const QString &title, const QString &text);

    // While the program closes, dialogs are not shown: questions are answered
    // as abandoned, so that an operation under way ends at once.
    void setClosing(bool on) { closing_ = on; }
    bool closing() const { return closing_; }

signals:
    // Emitted just before a dialog runs modally (tests answer it from here).
    void aboutToShow(QDialog *dialog);

private:
    int run(QDialog &d);

    QPointer<QWidget> parent_;
    std::atomic<bool> closing_{false};
};

// The Operator of the station: calls made on the station thread block it until
// the GUI thread has shown the dialog and the operator has answered.
class GuiOperator final : public Operator {
public:
    explicit GuiOperator(Dialogs &dialogs) : d_(dialogs) {}

    void message(const QString &text) override;
    void error(const QString &text) override;
    Answer question(const QString &text, Buttons buttons, DefaultButton def = DefaultButton::Affirm) override;
    Answer titledQuestion(const QString &title, const QString &text, Buttons buttons,
                          DefaultButton def = DefaultButton::Affirm) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &def) override;

private:
    template <typename F> auto onGuiThread(F f) -> decltype(f());
    Dialogs &d_;
};

} // namespace qm::gui
