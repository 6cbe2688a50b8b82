// The whole program as main() runs it: closing its main window, by "Sair" or
// by the window's own close, ends the event loop once the station is idle.

#include "gui_harness.h"

#include "core/schedule/scheduler.h"
#include "core/store/event_table.h"
#include "core/store/live_rows.h"
#include "gui/oee_window.h"
#include "gui/program.h"
#include "gui/shift_window.h"
#include "sim/activity_script.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

namespace qm::test {
namespace {

class ProgramTest : public Gui {
protected:
    ProgramTest()
    {
        for (int a = 4; a <= 6; ++a)
            network.addUnit(uint8_t(a));
        writeTextLines(dir.machineListPath(),
                       {"Tx_Todas", "Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5", "Plaina 6"});
    }

    void startProgram(Timing timing)
    {
        program = std::make_unique<gui::Program>(port, clock, dir, timing);
        script = std::make_unique<DialogScript>(program->host().dialogs());
        program->start();
        ASSERT_TRUE(waitUntil([&] { return !program->host().busy(); }));
    }
    QWidget *widget(const char *name)
    {
        auto *found = program->mainWindow().findChild<QWidget *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no widget " << name;
        return found;
    }
    void clickMachine(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        auto *list = static_cast<QListWidget *>(widget("ListBox1"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
        ASSERT_TRUE(waitUntil([&] { return !program->host().busy(); }));
    }
    // Runs the application's event loop as main() does, until it ends; -1 when
    // it still runs after 10 s.
    static int exec()
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        watchdog.start(10000);
        return QApplication::exec();
    }

    std::unique_ptr<gui::Program> program;
};

TEST_F(ProgramTest, SairDuringACollectionOfSixUnitsEndsTheProgramAfterTheExchangeUnderWay)
{
    network.fillLoggers(3);
    startProgram(Timing::Fixed);
    clickMachine(1);
    clickMachine(6, Qt::ShiftModifier);
    EXPECT_EQ(program->host().station().selection.SelectedText, "123456");

    clock.holdAtUs = 50000; // the wait before the first unit's size read
    QTest::mouseClick(static_cast<QPushButton *>(widget("Button3")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.held.tryAcquire(); }));
    QTest::mouseClick(static_cast<QPushButton *>(widget("Button20")), Qt::LeftButton);
    EXPECT_FALSE(program->mainWindow().isVisible());
    EXPECT_TRUE(program->host().busy());

    // What the station sends back from now on is handled inside the loop.
    clock.proceed.release();
    EXPECT_EQ(exec(), 0);
    EXPECT_TRUE(program->host().stopped());
    EXPECT_EQ(script->shown, QStringList());
    // The unit under way was left at its next exchange, with nothing stored and
    // nothing acknowledged; every unit keeps its events for the next collection.
    for (int a = 1; a <= 6; ++a)
        EXPECT_FALSE(network.unit(uint8_t(a))->logger.isEmpty()) << a;
    int frames1 = 0;
    for (const QByteArray &f : network.sentFrames)
        frames1 += uint8_t(f[0]) == 1;
    EXPECT_EQ(frames1, int(network.sentFrames.size())) << "no other unit was asked";
    EXPECT_EQ(frames1, 1) << "the size read under way, and nothing after it";
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramBusyOrIdle)
{
    // Closed by its title bar while a clock set waits for its reply.
    startProgram(Timing::Adaptive);
    clickMachine(1);
    network.unit(1)->faults.extraDelayUs = 20000;
    clock.holdAtUs = 15000; // inside the wait for the reply to the set
    QTest::mouseClick(static_cast<QPushButton *>(widget("Button1")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.held.tryAcquire(); }));
    program->mainWindow().close();
    EXPECT_FALSE(program->mainWindow().isVisible());
    clock.proceed.release();
    EXPECT_EQ(exec(), 0);
    EXPECT_TRUE(program->host().stopped());
    // The set ended; its "Tx-Rx -> Ok" box is not shown to a program that is closing.
    EXPECT_EQ(script->shown, QStringList());
    EXPECT_EQ(network.unit(1)->framesHandled(), 1);

    // "Sair" with nothing under way.
    program.reset();
    startProgram(Timing::Adaptive);
    QTimer::singleShot(0, [&] { QTest::mouseClick(static_cast<QPushButton *>(widget("Button20")), Qt::LeftButton); });
    EXPECT_EQ(exec(), 0);
    EXPECT_TRUE(program->host().stopped());
}

// The windows of the production figures, open, do not keep the program alive.
TEST_F(ProgramTest, ClosingTheMainWindowWithTheFiguresWindowsOpenEndsTheProgram)
{
    startProgram(Timing::Adaptive);
    gui::MainWindow &main = program->mainWindow();
    for (const char *name : {"btOee", "btTurnos"})
        QTest::mouseClick(static_cast<QPushButton *>(widget(name)), Qt::LeftButton);
    ASSERT_TRUE(main.oeeWindow() && main.shiftWindow());
    EXPECT_TRUE(waitUntil([&] { return !program->host().busy(); }));
    EXPECT_TRUE(main.oeeWindow()->isVisible() && main.shiftWindow()->isVisible());
    QTimer::singleShot(0, [&] { main.close(); });
    EXPECT_EQ(exec(), 0);
    EXPECT_TRUE(program->host().stopped());
    EXPECT_EQ(script->shown, QStringList());
}

// The live readings of the desktop program: none before an operation opened
// the port; then every unit of the list each interval, and a round posted
// shortly before the schedule's next slot gives the line up at once.
TEST_F(ProgramTest, LiveReadingsWhileTheProgramHoldsThePort)
{
    startProgram(Timing::Adaptive);
    gui::LiveTimer &live = program->liveTimer();
    Station &s = program->host().station();
    auto rows = [&] {
        EXPECT_TRUE(waitUntil([&] { return !program->host().busy() && !program->host().backgroundBusy(); }));
        EXPECT_TRUE(s.events.open(eventDatabasePath(s.config.databasePath, s.dir)));
        return LiveRows(s.events.database()).read().value_or(std::vector<LiveRow>{});
    };
    EXPECT_TRUE(live.tick());
    EXPECT_TRUE(rows().empty()) << "the port was not open";

    clickMachine(1);
    QTest::mouseClick(static_cast<QPushButton *>(widget("Button10")), Qt::LeftButton); // "ler Relogio"
    ASSERT_TRUE(waitUntil([&] { return !program->host().busy(); }));
    network.unit(1)->holdMachine(sim::ActivityState{true, true}, clock.wallTime());
    network.unit(2)->holdMachine(sim::ActivityState{true, false}, clock.wallTime());
    network.unit(3)->holdMachine(sim::ActivityState{false, false}, clock.wallTime());
    clock.v.advanceUs(30'000'000);
    ASSERT_TRUE(live.tick());
    // A round is no operation of the window's: its buttons stay enabled.
    EXPECT_FALSE(program->host().busy());
    EXPECT_TRUE(widget("Button10")->isEnabled());
    EXPECT_FALSE(live.tick()) << "not again before the interval";
    ASSERT_EQ(rows().size(), 6u);
    clock.v.advanceUs(30'000'000);
    ASSERT_TRUE(live.tick());
    const std::vector<LiveRow> second = rows();
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[0].state, "Trabalhando");
    EXPECT_EQ(second[1].state, "Parado");
    EXPECT_EQ(second[2].state, "Desligado");

    // A slot due within the round's first exchange: no round starts.
    clock.v.advanceUs(30'000'000);
    program->host().slotDueMs = clock.wallTime().addMSecs(300).toMSecsSinceEpoch();
    EXPECT_FALSE(live.tick());
    // Due a little later: the round starts and gives the line up before it.
    program->host().slotDueMs = clock.wallTime().addMSecs(900).toMSecsSinceEpoch();
    ASSERT_TRUE(live.tick());
    const std::vector<LiveRow> third = rows();
    ASSERT_EQ(third.size(), 6u);
    EXPECT_GT(third[0].read, second[0].read);
    EXPECT_EQ(third[5].read, second[5].read) << "the last unit was not read";
    EXPECT_LT(clock.wallTime().addMSecs(kYieldAheadMs).toMSecsSinceEpoch(), program->host().slotDueMs.load() + 200);
    EXPECT_EQ(script->shown, QStringList());
}

TEST(MissingWorkDir, OneQuestionNamesTheFolderAndMakesItOrEndsTheProgram)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("outro/dados"));
    gui::Dialogs dialogs;
    DialogScript script(dialogs);
    const QString asked = gui::kDialogTitle + "|Nao foi encontrado o arquivo "
                          + QDir::toNativeSeparators(dir + "/QM7305makina.txt") + ". E021\n\nO diretorio de trabalho "
                          + QDir::toNativeSeparators(dir)
                          + " nao existe. Criar um diretorio de trabalho novo nesse local?|&Sim,&Não";

    script.answers = {DialogScript::click(QMessageBox::No)};
    bool made = true;
    EXPECT_FALSE(gui::offerMissingWorkDir(dir, dialogs, &made));
    EXPECT_FALSE(made);
    EXPECT_FALSE(QDir(dir).exists());

    script.answers = {DialogScript::click(QMessageBox::Yes)};
    EXPECT_TRUE(gui::offerMissingWorkDir(dir, dialogs, &made));
    EXPECT_TRUE(made);
    EXPECT_TRUE(QFile::exists(WorkDir{dir}.settingsPath()));
    EXPECT_TRUE(QFile::exists(WorkDir{dir}.databasePath()));
    EXPECT_EQ(script.shown, (QStringList{asked, asked}));

    // There now: nothing is asked.
    EXPECT_TRUE(gui::offerMissingWorkDir(dir, dialogs, &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(script.shown.size(), 2);
}

} // namespace
} // namespace qm::test

namespace qm::gui {
namespace {

TEST(ProgramCommandLine, OptionsHelpVersionAndRefusals)
{
    using Action = CommandLine::Action;
    const struct Case {
        QStringList args;
        Action action;
        QString error;
    } cases[] = {
        {{"--dados", "/tmp/d", "--simulate", "4", "--fixed-timing"}, Action::Run, ""},
        {{"--dados=/tmp/d", "--simulate=4"}, Action::Run, ""},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"--foo"}, Action::Usage, "Opcao desconhecida: --foo"},
        {{"--simulate", "0"}, Action::Usage, "--simulate: de 1 a 247 unidades"},
        {{"--dados"}, Action::Usage, "Falta o valor da opcao --dados"},
        {{"--fixed-timing=1"}, Action::Usage, "A opcao --fixed-timing nao leva valor"},
        {{"dados"}, Action::Usage, "Argumento inesperado: dados"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = parseOptions(QStringList{"qm7305"} + c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
        if (c.action == Action::Run) {
            EXPECT_EQ(line.options.dados, "/tmp/d");
            EXPECT_EQ(line.options.simulate, 4);
        }
    }
}

// QApplication aborts without a display: --help and --version are answered before it.
TEST(ProgramCommandLine, HelpAndVersionWithoutADisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const struct Case {
        QString arg;
        int code;
        QString out;
    } cases[] = {
        {"--help", 0, usage()},
        {"--version", 0, QStringLiteral("qm7305 " QM_VERSION "\n")},
        {"--foo", 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QM_GUI_BINARY), {c.arg});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), c.out);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(err.isEmpty(), c.code == 0) << err.toStdString();
        if (c.code == 2) {
            EXPECT_TRUE(err.startsWith("Opcao desconhecida: --foo\n")) << err.toStdString();
        }
    }
}

// Without a display the window is not shown: said in Portuguese, exit 1, not
// Qt's abort; a display named but not there is the same.
TEST(ProgramCommandLine, WithoutADisplayTheProgramSaysSoAndEnds)
{
    QTemporaryDir tmp;
    const struct Case {
        const char *what;
        std::vector<std::pair<const char *, const char *>> set;
    } cases[] = {
        {"no display at all", {}},
        {"a display that is not there", {{"DISPLAY", ":97"}, {"QT_QPA_PLATFORM", "xcb"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        for (const auto &[name, value] : c.set)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QM_GUI_BINARY), {QStringLiteral("--dados"), tmp.filePath(QStringLiteral("dados"))});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString());
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), kNoDisplay + QLatin1Char('\n'));
    }
}

} // namespace
} // namespace qm::gui
