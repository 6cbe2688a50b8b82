/*
 * `Dialogs` shows application-modal message, question and input dialogs and emits `aboutToShow`
 * before each runs. Once `closing_` is set it shows nothing and returns the abandoning answer.
 * `GuiOperator` offers the same calls from any thread: off `Dialogs`' own thread it runs each call
 * there through a blocking queued invocation and returns the answer.
 */
#include "gui/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace qm::gui {

Dialogs::Dialogs(QObject *parent) : QObject(parent) {}

int Dialogs::run(QDialog &d)
{
    d.setWindowModality(Qt::ApplicationModal);
    emit aboutToShow(&d);
    return d.exec();
}

void Dialogs::message(const QString &text)
{
    // While closing, messages are dropped silently.
    if (closing_)
        return;
    QMessageBox box(QMessageBox::NoIcon, kDialogTitle, text, QMessageBox::Ok, parent_);
    run(box);
}

void Dialogs::error(const QString &text)
{
    if (closing_)
        return;
    QMessageBox box(QMessageBox::Critical, kDialogTitle, text, QMessageBox::Ok, parent_);
    run(box);
}

Answer Dialogs::question(const QString &text, Buttons buttons, DefaultButton def, const QString &title)
{
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok: set = QMessageBox::Ok; break;
    case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    if (closing_)
        return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    QMessageBox box(QMessageBox::Question, title, text, set, parent_);
    // With Abandon, the default is Cancel for `Ok`/`OkCancel` and No otherwise; for example,
    // `YesNoCancel` defaults to No.
    if (def == DefaultButton::Abandon)
        box.setDefaultButton(buttons == Buttons::OkCancel || buttons == Buttons::Ok ? QMessageBox::Cancel
                                                                                     : QMessageBox::No);
    run(box);
    // Closing the box by its title bar counts as the abandoning button.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

std::optional<QString> Dialogs::input(const QString &caption, const QString &prompt, const QString &defaultAnswer)
{
    if (closing_)
        return std::nullopt;
    QInputDialog d(parent_);
    d.setInputMode(QInputDialog::TextInput);
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(defaultAnswer);
    // Cancelling or closing the dialog gives `nullopt`.
    if (run(d) != QDialog::Accepted)
        return std::nullopt;
    return d.textValue();
}

void Dialogs::information(const QString &title, const QString &text)
{
    if (closing_)
        return;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
    run(box);
}

template <typename F> auto GuiOperator::onGuiThread(F f) -> decltype(f())
{
    // On the dialogs' own thread the call runs directly. Otherwise the lambda captures by
    // reference and the calling thread stays blocked until it has run and set `result`.
    if (QThread::currentThread() == d_.thread())
        return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(&d_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

void GuiOperator::message(const QString &text)
{
    onGuiThread([&] {
        d_.message(text);
        // Returns a dummy value because `onGuiThread` declares a result of the lambda's return
        // type, which cannot be `void`.
        return 0;
    });
}

void GuiOperator::error(const QString &text)
{
    onGuiThread([&] {
        d_.error(text);
        return 0;
    });
}

Answer GuiOperator::question(const QString &text, Buttons buttons, DefaultButton def)
{
    return onGuiThread([&] { return d_.question(text, buttons, def); });
}

Answer GuiOperator::titledQuestion(const QString &title, const QString &text, Buttons buttons, DefaultButton def)
{
    return onGuiThread([&] { return d_.question(text, buttons, def, title); });
}

std::optional<QString> GuiOperator::input(const QString &caption, const QString &prompt, const QString &def)
{
    return onGuiThread([&] { return d_.input(caption, prompt, def); });
}

} // namespace qm::gui
