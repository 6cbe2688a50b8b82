// The whole program as main() runs it: closing its main window, by "Sair" or
// by the window's own close, ends the event loop once the station is idle.

#include "gui_harness.h"

#include "gui/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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

TEST(MissingWorkDir, OneQuestionNamesTheFolderAndMakesItOrEndsTheProgram)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("outro/dados"));
    gui::Dialogs dialogs;
    DialogScript script(dialogs);
    const QString asked = gui::kDialogTitle + "|Nao foi encontrado o arquivo "
                          + QDir::toNativeSeparators(dir + "/QM7305makina.txt")
                          + ". E021\n\nO diretorio de trabalho " + QDir::toNativeSeparators(dir)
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
