// The real serial adapter against the unit simulator on a pseudo-terminal.

#include "core/device/clock_ops.h"
#include "core/link/serial_port.h"
#include "support/sim_station.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace qm {
namespace {

// Runs the simulator binary with two units and takes the device path from its first output line;
// device stays empty if it does not start or print within 10 s, which the test's startsWith check
// catches.
class SimulatorProcess {
public:
    SimulatorProcess()
    {
        proc_.start(QStringLiteral(QM_SIM_BINARY), {QStringLiteral("--sim-units"), QStringLiteral("2")});
        if (proc_.waitForStarted(10000) && proc_.waitForReadyRead(10000))
            device = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
    // Asks the simulator to end and kills it if it is still running after 5 s.
    ~SimulatorProcess()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000))
            proc_.kill();
    }
    QString device;

private:
    QProcess proc_;
};

// Formats a time as the unit's clock reading appears in Edit2; dayOfWeek runs 1 for Monday to 7
// for Sunday, and % 7 maps Sunday to index 0.
QString clockText(const QDateTime &t)
{
    static const char *const names[] = {"domingo", "segunda", "terca", "quarta", "quinta", "sexta", "sabado"};
    return t.toString(QStringLiteral("HH:mm:ss   dd/MM/yyyy ")) + QString::fromLatin1(names[t.date().dayOfWeek() % 7]);
}

TEST(SerialEndToEnd, ClockSetAndReadThroughQSerialPort)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.device.startsWith(QStringLiteral("/dev/"))) << sim.device.toStdString();

    QTemporaryDir tmp;
    QString error;
    ASSERT_TRUE(makeWorkDir(tmp.filePath(QStringLiteral("dados")), &error)) << error.toStdString();
    SerialPort port;
    SystemClock clock;
    test::ScriptedOperator op;
    // Both timings use the same simulator and port; the port is closed at the end of each pass, so
    // the next Station opens it afresh.
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        Station s(port, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))}, timing);
        ASSERT_TRUE(s.machines.load(s.dir.machineListPath()));
        ASSERT_TRUE(port.setPortName(sim.device));
        s.machines.setSelected(2, true);
        s.machines.setCurrentItem(2);
        s.BuildSelection();

        op.clear();
        EXPECT_TRUE(Button1Click(s));
        EXPECT_EQ(op.messages(), QStringList{kClockOk});

        const QDateTime before = QDateTime::currentDateTime();
        EXPECT_TRUE(Button10Click(s));
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(s.view.text(QStringLiteral("Edit1")), QStringLiteral("Teste Relogio OK"));
        const QString shown = s.view.text(QStringLiteral("Edit2"));
        // The set sends whole seconds, so the unit may run up to a second behind.
        EXPECT_TRUE(shown == clockText(before.addSecs(-1)) || shown == clockText(before) || shown == clockText(after))
            << shown.toStdString();
        EXPECT_EQ(s.view.text(QStringLiteral("Edit3")), QStringLiteral("13  bytes"));
        port.close();
    }
}

} // namespace
} // namespace qm
