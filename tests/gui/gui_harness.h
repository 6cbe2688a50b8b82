#pragma once
// The main window on a station with simulated units on a virtual clock, in a
// fresh working directory; the dialogs it shows are answered from a script.

#include "support/listed_port.h"
#include "core/common/text_file.h"
#include "core/station.h"
#include "core/store/tables.h"
#include "core/settings/work_dir_setup.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/station_host.h"
#include "sim/sim_network.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include "support/qt_print.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>


namespace qm::test {

// Runs the event loop until `done` holds; false when `ms` passed first. Waits on
// events, never sleeps.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A virtual clock that can hold the station thread inside a long wait (the
// first sleep of at least `holdAtUs`), until the test lets it go on.
class GatedClock final : public Clock {
public:
    int64_t nowUs() const override { return v.nowUs(); }
    QDateTime wallTime() const override { return v.wallTime(); }
    VirtualClock v;
    std::atomic<int64_t> holdAtUs{0};
    QSemaphore held, proceed;

protected:
    void wait(int64_t us) override
    {
        if (holdAtUs > 0 && us >= holdAtUs) {
            holdAtUs = 0;
            held.release();
            proceed.acquire();
        }
        v.sleepUs(us);
    }
};

// Answers the window's dialogs in order and records each one shown as
// "title|text|buttons" (message boxes) or "title|prompt|default" (input boxes).
class DialogScript : public QObject {
public:
    using Answer = std::function<void(QDialog *)>;

    explicit DialogScript(gui::Dialogs &d)
    {
        connect(&d, &gui::Dialogs::aboutToShow, this, [this](QDialog *dialog) {
            shown << describe(dialog);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog: " << shown.last().toStdString();
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return;
            }
            Answer a = answers.front();
            answers.pop_front();
            // Once the dialog runs its own loop.
            QMetaObject::invokeMethod(dialog, [dialog, a] { a(dialog); }, Qt::QueuedConnection);
        });
    }

    static Answer click(QMessageBox::StandardButton b)
    {
        return [b](QDialog *d) { static_cast<QMessageBox *>(d)->button(b)->click(); };
    }
    static Answer ok() { return click(QMessageBox::Ok); }
    static Answer type(const QString &text)
    {
        return [text](QDialog *d) {
            static_cast<QInputDialog *>(d)->setTextValue(text);
            d->accept();
        };
    }
    static Answer cancel()
    {
        return [](QDialog *d) { d->reject(); };
    }

    static QString describe(QDialog *d)
    {
        if (auto *box = qobject_cast<QMessageBox *>(d)) {
            QStringList buttons;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            return box->windowTitle() + "|" + box->text() + "|" + buttons.join(',');
        }
        auto *in = static_cast<QInputDialog *>(d);
        return in->windowTitle() + "|" + in->labelText() + "|" + in->textValue();
    }

    std::deque<Answer> answers;
    QStringList shown;
};

// The texts of message boxes with an OK button, as DialogScript records them.
inline QString okBox(const QString &text) { return gui::kDialogTitle + "|" + text + "|OK"; }

class Gui : public ::testing::Test {
protected:
    Gui() : network(3), port(clock, network)
    {
        QString error;
        if (!makeWorkDir(dir.dir, &error))
            ADD_FAILURE() << error.toStdString();
        port.setPresent({QStringLiteral("ttyUSB0")});
        writeTextLines(dir.machineListPath(), {"Tx_Todas", "Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5"});
        setGeral({{1, "Prensa 1"}, {2, "Prensa 2"}, {3, "Torno 3"}, {4, "Solda 4"}, {5, "Fresa 5"}});
    }
    ~Gui() override
    {
        if (window)
            window->close();
        host.reset();
    }

    // Builds the window and runs its start-up, answering `startup` dialogs.
    void start(std::deque<DialogScript::Answer> startup = {})
    {
        host = std::make_unique<gui::StationHost>(port, clock, dir);
        script = std::make_unique<DialogScript>(host->dialogs());
        script->answers = std::move(startup);
        window = std::make_unique<gui::MainWindow>(*host, port);
        window->show();
        window->FormCreate();
        ASSERT_TRUE(waitIdle());
    }
    bool waitIdle() { return waitUntil([&] { return !host->busy(); }); }

    template <typename W = QWidget> W *w(const char *name)
    {
        W *found = window->findChild<W *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no widget " << name;
        return found;
    }
    // Presses a button and waits until the operation it started has ended.
    void press(const char *name, std::deque<DialogScript::Answer> answers = {})
    {
        script->answers = std::move(answers);
        QTest::mouseClick(w<QPushButton>(name), Qt::LeftButton);
        EXPECT_TRUE(waitIdle());
        EXPECT_TRUE(script->answers.empty()) << "dialogs not shown";
    }
    // Clicks entry `row` of the machine list, with Ctrl to add it to the selection.
    void clickMachine(int row, Qt::KeyboardModifiers mods = Qt::NoModifier, std::deque<DialogScript::Answer> answers = {})
    {
        script->answers = std::move(answers);
        auto *list = w<QListWidget>("ListBox1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
        EXPECT_TRUE(waitIdle());
    }
    QString text(const char *name) const { return host->station().view.text(QString::fromLatin1(name)); }
    QStringList statusLines()
    {
        QStringList l;
        for (int i = 1; i <= 3; ++i)
            l << w<QLabel>(qPrintable(QStringLiteral("Label%1").arg(i)))->text() + "|"
                     + w<QLineEdit>(qPrintable(QStringLiteral("Edit%1").arg(i)))->text();
        return l;
    }
    QStringList listEntries()
    {
        QStringList l;
        auto *list = w<QListWidget>("ListBox1");
        for (int i = 0; i < list->count(); ++i)
            l << list->item(i)->text() + (list->item(i)->isSelected() ? "*" : "");
        return l;
    }

    void setGeral(const QList<QPair<int, QString>> &rows)
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        QSqlQuery(db.connection()).exec(QStringLiteral("DELETE FROM Geral"));
        MachineTable t(db);
        for (const auto &[a, n] : rows)
            ASSERT_TRUE(t.put(a, n));
    }
    QStringList geral()
    {
        Database db;
        QStringList rows;
        if (db.open(dir.databasePath()))
            MachineTable(db).forEach([&](const MachineRow &r) { rows << QString::number(r.Endereco) + " " + r.NomeServo; });
        return rows;
    }
    QStringList file(const QString &path) const { return readTextLines(path).value_or(QStringList{"<missing>"}); }

    QTemporaryDir tmp;
    WorkDir dir{tmp.filePath(QStringLiteral("dados"))};
    GatedClock clock;
    sim::SimNetwork network;
    ListedPort port;
    std::unique_ptr<gui::StationHost> host;
    std::unique_ptr<DialogScript> script;
    std::unique_ptr<gui::MainWindow> window;
};

} // namespace qm::test
