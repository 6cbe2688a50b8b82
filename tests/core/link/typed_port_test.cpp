// A device the system does not list (a simulator's pseudo-terminal, a socat
// link) is typed in, checked by opening it, chosen, and found again at the next
// start; a path that does not open is refused with its reason.

#include "core/common/clock.h"
#include "core/common/text_file.h"
#include "core/device/clock_ops.h"
#include "core/link/port_select.h"
#include "core/link/serial_port.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "core/settings/work_dir_setup.h"
#include "sim/pty_server.h"
#include "support/scripted_operator.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace qm {
namespace {

class TypedPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(makeWorkDir(dir.dir, &error)) << error.toStdString();
        device = server.devicePath();
    }
    QString saved(const char *key) const
    {
        return settings::value(readTextLines(dir.settingsPath()).value_or(QStringList{}), QString::fromLatin1(key));
    }

    QTemporaryDir tmp;
    WorkDir dir{tmp.filePath(QStringLiteral("dados"))};
    sim::SimNetwork network{1};
    sim::PtyServer server{network};
    QString device;
    SystemClock clock;
};

TEST_F(TypedPort, ATypedPathIsCheckedChosenSavedAndFoundAtTheNextStart)
{
    {
        SerialPort port;
        test::ScriptedOperator op;
        Station s(port, clock, op, dir);
        RunStartup(s, false);
        ASSERT_FALSE(sortedPortList(port).contains(device)); // the system does not list pseudo-terminals
        const QString before = port.portName();
        op.inputs.push_back(device);
        EXPECT_TRUE(OtherPortClick(s));
        EXPECT_EQ(op.shown.front().text, kOtherPortCaption + "|" + kOtherPortPrompt + "|" + before);
        EXPECT_EQ(op.messages(), QStringList());
        EXPECT_EQ(port.portName(), device);
        EXPECT_FALSE(port.isOpen()); // checked, then left closed as it was
        EXPECT_EQ(s.config.portList.last(), device);
        EXPECT_EQ(s.view.value("ComComboBox1"), s.config.portList.size() - 1);
        EXPECT_EQ(saved("PSerialNome"), device);
        EXPECT_EQ(saved("PSerial"), QString::number(s.config.portList.size() - 1));
    }
    // The next start opens it without E023, and the units answer on it.
    std::atomic<bool> done{false};
    std::thread serving([&] { server.run([&] { return done.load(); }); });
    SerialPort port;
    test::ScriptedOperator op;
    Station s(port, clock, op, dir);
    EXPECT_EQ(RunStartup(s, true).stop, StartupStop::Completed);
    EXPECT_EQ(op.messages(), QStringList());
    EXPECT_EQ(port.portName(), device);
    s.machines.setSelected(1, true);
    s.machines.setCurrentItem(1);
    s.BuildSelection();
    EXPECT_TRUE(Button10Click(s));
    EXPECT_EQ(op.messages(), QStringList());
    done = true;
    serving.join();
}

TEST_F(TypedPort, APathThatDoesNotOpenIsNamedWithItsReasonAndThePortStays)
{
    SerialPort port;
    test::ScriptedOperator op;
    Station s(port, clock, op, dir);
    RunStartup(s, false);
    port.setPortName(device);
    const QString missing = tmp.filePath(QStringLiteral("ttyNada"));
    op.inputs.push_back(QStringLiteral("  ") + missing + QStringLiteral(" "));
    op.inputs.push_back(QString()); // an empty answer does nothing
    op.inputs.push_back(std::nullopt);
    EXPECT_FALSE(OtherPortClick(s));
    EXPECT_EQ(op.messages(), QStringList("Nao foi possivel abrir a porta " + missing + ": dispositivo nao encontrado"));
    EXPECT_EQ(port.portName(), device);
    EXPECT_EQ(saved("PSerialNome"), QString());
    EXPECT_FALSE(OtherPortClick(s));
    EXPECT_FALSE(OtherPortClick(s));
    EXPECT_EQ(op.messages().size(), 1);
    // The next start names the reason beside the coded text when it cannot open the port either.
    port.setPortName(missing);
    op.clear();
    s.machines.setSelected(1, true);
    s.machines.setCurrentItem(1);
    s.BuildSelection();
    EXPECT_FALSE(Button10Click(s));
    EXPECT_EQ(op.messages(), QStringList(kE004 + "\nMotivo: dispositivo nao encontrado"));
}

} // namespace
} // namespace qm
