// Choosing the serial port: "Selecionar Porta" and a pick in the port list.

#include "core/link/port_select.h"
#include "support/listed_port.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "support/sim_station.h"

#include <QFile>

namespace qm::test {
namespace {

class PortSelect : public ::testing::Test {
protected:
    PortSelect() : port(st.clock, st.network), station(port, st.clock, st.op, st.station.dir) {}

    QString saved(const char *key = "PSerial") const
    {
        return settings::value(readTextLines(station.dir.settingsPath()).value_or(QStringList{}), key);
    }
    QStringList statusLines() const
    {
        QStringList l;
        for (int i = 1; i <= 2; ++i)
            l << station.view.text(QStringLiteral("Label%1").arg(i)) + "|" + station.view.text(QStringLiteral("Edit%1").arg(i));
        return l;
    }

    SimStation st; // the working directory, the clock and the operator
    ListedPort port;
    Station station;
};

const QStringList kE016W038 = {"Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016",
                               "Feche o programa e abra outra vez. W038"};

TEST_F(PortSelect, SelectReadsTheListAnewAndSavesTheIndex)
{
    port.setPresent({"COM3", "COM1", "COM10"});
    station.config.portIndex = 2;
    EXPECT_TRUE(Button14Click(station));
    EXPECT_EQ(station.config.portList, QStringList({"COM1", "COM10", "COM3"}));
    EXPECT_TRUE(station.config.portListEnabled);
    EXPECT_EQ(port.portName(), "COM3");
    EXPECT_EQ(station.view.value("ComComboBox1"), 2);
    EXPECT_EQ(statusLines(), QStringList({"Indice da Porta Sel.|2", "Porta Selecionada|COM3"}));
    EXPECT_EQ(saved(), "2");
    EXPECT_EQ(saved("PSerialNome"), "COM3");
    EXPECT_EQ(st.op.messages(), QStringList());
}

TEST_F(PortSelect, SelectFailuresShowE016ThenW038)
{
    // No port at all: the list is enabled and empty, the name unchanged.
    port.setPresent({});
    EXPECT_FALSE(Button14Click(station));
    EXPECT_EQ(st.op.messages(), kE016W038);
    EXPECT_TRUE(station.config.portListEnabled);
    EXPECT_EQ(station.config.portList, QStringList());
    EXPECT_EQ(port.portName(), "SIM");

    // The converter was unplugged: the saved index is beyond the refilled list.
    st.op.clear();
    port.setPresent({"COM1", "COM2"});
    station.config.portIndex = 4;
    EXPECT_FALSE(Button14Click(station));
    EXPECT_EQ(st.op.messages(), kE016W038);
    EXPECT_EQ(station.config.portList, QStringList({"COM1", "COM2"}));

    // The settings file is gone: port and status lines are set, PSerial is not saved.
    st.op.clear();
    station.config.portIndex = 1;
    QFile::remove(station.dir.settingsPath());
    EXPECT_FALSE(Button14Click(station));
    EXPECT_EQ(st.op.messages(), kE016W038);
    EXPECT_EQ(port.portName(), "COM2");
    EXPECT_EQ(statusLines(), QStringList({"Indice da Porta Sel.|1", "Porta Selecionada|COM2"}));
    EXPECT_FALSE(QFile::exists(station.dir.settingsPath()));
}

TEST_F(PortSelect, PickSavesTheIndexAndMovesAnOpenConnection)
{
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("ttyUSB%1").arg(i, 2, 10, QLatin1Char('0'));
    port.setPresent(names);
    ASSERT_TRUE(port.setPortName(names[0]) && port.open());
    const int opens = port.bus.opens();

    EXPECT_TRUE(ComComboBox1Change(station, names, 10));
    EXPECT_EQ(saved(), "10");
    EXPECT_EQ(station.config.portIndex, 10);
    EXPECT_EQ(port.portName(), "ttyUSB11");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.bus.opens(), opens + 1);
    EXPECT_EQ(st.op.shown.size(), 0u);

    // The next start selects that same entry.
    Station next(port, st.clock, st.op, station.dir);
    RunStartup(next);
    EXPECT_EQ(port.portName(), "ttyUSB11");
}

TEST_F(PortSelect, APortIsOpenedAndSavedByItsStableName)
{
    const QString a = "/dev/serial/by-id/usb-FTDI_A-if00-port0";
    port.setPresent({a, "ttyS0", "ttyUSB0"});
    port.setStable({{"ttyUSB0", a}});
    EXPECT_TRUE(ComComboBox1Change(station, port.availablePorts(), 2));
    EXPECT_EQ(port.portName(), a) << "the name that survives a re-plug";
    EXPECT_EQ(saved(), "2");
    EXPECT_EQ(saved("PSerialNome"), a);

    // Back as ttyUSB1, with another converter listed before it: found by name.
    const QString b = "/dev/serial/by-id/usb-0000_B-if00-port0";
    port.setPresent({b, a, "ttyS0", "ttyUSB0", "ttyUSB1"});
    port.setStable({{"ttyUSB0", b}, {"ttyUSB1", a}});
    ASSERT_TRUE(port.setPortName("ttyS0"));
    EXPECT_TRUE(Button14Click(station));
    EXPECT_EQ(port.portName(), a);
    EXPECT_EQ(station.view.value("ComComboBox1"), 1);
    EXPECT_EQ(statusLines(), QStringList({"Indice da Porta Sel.|1", "Porta Selecionada|" + a}));
    EXPECT_EQ(saved(), "1");
    EXPECT_EQ(saved("PSerialNome"), a);

    // Unplugged: the port at the old index is another line and is not taken.
    port.setPresent({"ttyS0", "ttyUSB0"});
    port.setStable({});
    EXPECT_FALSE(Button14Click(station));
    EXPECT_EQ(st.op.messages(), kE016W038);
    EXPECT_EQ(station.config.portList, QStringList({"ttyS0", "ttyUSB0"}));
    EXPECT_EQ(port.portName(), a);
    EXPECT_EQ(saved("PSerialNome"), a);
}

TEST_F(PortSelect, PickFailuresReachTheErrorReport)
{
    port.setPresent({"COM1", "COM2"});
    ASSERT_TRUE(port.open());
    // The picked port vanished before the pick: it cannot be opened.
    EXPECT_FALSE(ComComboBox1Change(station, {"COM1", "COM2", "COM9"}, 2));
    ASSERT_EQ(st.op.shown.size(), 1u);
    EXPECT_EQ(st.op.shown[0].kind, "error");
    EXPECT_EQ(st.op.shown[0].text, "Erro ao abrir a porta COM9: dispositivo nao encontrado");
    EXPECT_EQ(port.portName(), "COM9");
    EXPECT_EQ(saved(), "0");

    st.op.clear();
    port.close();
    QFile::remove(station.dir.settingsPath());
    EXPECT_FALSE(ComComboBox1Change(station, {"COM1", "COM2"}, 1));
    ASSERT_EQ(st.op.shown.size(), 1u);
    EXPECT_EQ(st.op.shown[0].text, "Erro ao gravar PSerial em " + station.dir.settingsPath());
    EXPECT_EQ(port.portName(), "COM2");
}

} // namespace
} // namespace qm::test
