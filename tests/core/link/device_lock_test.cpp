// One master per converter: a port holds its device node while open, so a
// second port is refused whatever name it gives the same device (the
// pseudo-terminal's own name or a link to it), and the operator is told the port
// is busy, not that the converter is missing. A hold keeps the device from other
// programs while the port is closed between two uses.

#include "core/common/clock.h"
#include "core/device/clock_ops.h"
#include "core/device/logger_ops.h"
#include "core/link/serial_port.h"
#include "core/station.h"
#include "core/settings/work_dir_setup.h"
#include "sim/pty_server.h"
#include "support/scripted_operator.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace qm {
namespace {

// A simulated unit on a pseudo-terminal, and a link to it as a by-id name would be.
class DeviceLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error) && server.setLinkPath(link, &error)) << error.toStdString();
        device = server.devicePath();
        busy = QStringLiteral("Porta em uso por outro programa (") + QFileInfo(device).canonicalFilePath()
               + QLatin1Char(')');
    }

    QTemporaryDir tmp;
    const QString link = tmp.filePath(QStringLiteral("usb-QM7305_SIM-if00-port0"));
    sim::SimNetwork network{1};
    sim::PtyServer server{network};
    QString device;
    QString busy; // the reason a second master is given
};

TEST_F(DeviceLock, ASecondPortOnTheSameDeviceIsRefusedUnderAnyNameUntilTheFirstCloses)
{
    const struct {
        const char *what;
        QString first, second;
    } cases[] = {
        {"the device, then its link", device, link},
        {"the link, then the device", link, device},
        {"the same name twice", device, device},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SerialPort a, b;
        ASSERT_TRUE(a.setPortName(c.first) && b.setPortName(c.second));
        ASSERT_TRUE(a.open()) << a.errorString().toStdString();
        EXPECT_FALSE(b.open());
        EXPECT_FALSE(b.isOpen());
        EXPECT_TRUE(b.inUse());
        EXPECT_EQ(b.errorString(), busy);

        a.close();
        ASSERT_TRUE(b.open()) << b.errorString().toStdString();
        EXPECT_FALSE(b.inUse());
        EXPECT_FALSE(a.open()) << "the device changed hands";
        EXPECT_EQ(a.errorString(), busy);
        // A port that goes away lets the device go with it.
        b.close();
        EXPECT_TRUE(a.open());
    }
}

// Every way an operation reports that it cannot open the port says the port is
// busy: a coded message keeps its code, the general report gives the reason.
TEST_F(DeviceLock, OperationsSayThePortIsBusy)
{
    SerialPort holder;
    ASSERT_TRUE(holder.setPortName(device) && holder.open());

    const struct {
        const char *what;
        std::function<bool(Station &)> run;
        test::ScriptedOperator::Shown shown;
    } cases[] = {
        {"logger size, coded", ReadDataLoggerSize, {QStringLiteral("message"), busy + QStringLiteral(". E031")}},
        {"clock read, coded", Button10Click, {QStringLiteral("message"), busy + QStringLiteral(". E004")}},
        {"clock set, general report",
         Button1Click,
         {QStringLiteral("error"), QStringLiteral("Erro ao abrir a porta ") + link + QStringLiteral(": ") + busy}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        QString error;
        ASSERT_TRUE(makeWorkDir(work.filePath(QStringLiteral("dados")), &error)) << error.toStdString();
        SerialPort port;
        SystemClock clock;
        test::ScriptedOperator op;
        Station s(port, clock, op, WorkDir{work.filePath(QStringLiteral("dados"))});
        ASSERT_TRUE(s.machines.load(s.dir.machineListPath()));
        s.machines.setSelected(1, true);
        s.machines.setCurrentItem(1);
        s.BuildSelection();
        ASSERT_TRUE(port.setPortName(link));

        EXPECT_FALSE(c.run(s));
        EXPECT_EQ(op.shown, std::vector<test::ScriptedOperator::Shown>{c.shown});
        EXPECT_FALSE(port.isOpen());
    }
}

// The service's hold: its port may close between slots and open again, while
// another program stays refused all along.
TEST_F(DeviceLock, AHoldKeepsTheDeviceFromOtherProgramsWhileThePortIsClosed)
{
    std::atomic<bool> done{false};
    std::thread serving([&] { server.run([&] { return done.load(); }); });
    QTemporaryDir work;
    const QString dados = work.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    auto readClockElsewhere = [&](QString *output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QM_CLI_BINARY), {"--dados", dados, "--port", device, "clock", "read", "1"});
        if (!p.waitForFinished(30000))
            return -1;
        *output = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };

    QString out;
    {
        const DeviceHold hold(link);
        ASSERT_TRUE(hold.held()) << hold.errorString().toStdString();
        SerialPort own;
        ASSERT_TRUE(own.setPortName(device));
        ASSERT_TRUE(own.open()) << "the holder's own port is not locked out";
        own.close();

        EXPECT_EQ(readClockElsewhere(&out), 1);
        EXPECT_EQ(out, busy + QStringLiteral(". E004\nEnderecos Selecionados  * 1\n")) << out.toStdString();
        EXPECT_TRUE(own.open()) << "and opens again at the next slot";
        own.close();
    }
    // Let go, the device serves the other program.
    EXPECT_EQ(readClockElsewhere(&out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Servo Respondeu: Teste Relogio OK\n"))) << out.toStdString();

    done = true;
    serving.join();
}

} // namespace
} // namespace qm
