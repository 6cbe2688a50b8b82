/*
 * Covers the settings-file helpers, the start-up sequence of a simulated station and the building
 * of the address selection. The settings tests look up and update keys in a list of lines and save
 * one setting with CR LF endings. The start-up tests check where RunStartup stops and which
 * messages it shows, what it keeps from the lines read before a failure, and how it sorts and
 * names serial ports and derives the line from the Config value. Each test or table case that
 * needs a station makes a new SimStation. The start-up cases write or delete the settings and
 * machine list files before calling RunStartup.
 */
#include "core/common/text_file.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "support/sim_station.h"

#include <QFile>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::SimStation;

// Converts UTF-8 C strings into a QStringList, so the file contents in the tables can be written
// as brace lists.
QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

// Trace: "PSerial" matches "pserial=3" without regard to case and yields the first match, "3", not
// "9". "Caminho=C:\a=b" splits at its first '=', and an absent key gives a null QString. set
// rewrites the first matching line in place with the given spelling ("PSerial=4") and leaves the
// second PSerial line alone. A missing key is appended once, and a second set of that key updates
// the appended line rather than adding another.
TEST(SettingsFile, KeysAreFoundWithoutCaseAndOtherLinesStay)
{
    QStringList file = lines({"# comment without equals", "pserial=3", "Caminho=C:\\a=b", "PSerial=9"});
    EXPECT_EQ(settings::value(file, QStringLiteral("PSerial")), QStringLiteral("3"));
    EXPECT_EQ(settings::value(file, QStringLiteral("CAMINHO")), QStringLiteral("C:\\a=b")) << "the first = splits";
    EXPECT_EQ(settings::value(file, QStringLiteral("Config")), QString());
    EXPECT_FALSE(settings::find(file, QStringLiteral("# comment without equals")));

    settings::set(file, QStringLiteral("PSerial"), QStringLiteral("4"));
    settings::set(file, QStringLiteral("Config"), QStringLiteral("52"));
    settings::set(file, QStringLiteral("Config"), QStringLiteral("53"));
    EXPECT_EQ(file, lines({"# comment without equals", "PSerial=4", "Caminho=C:\\a=b", "PSerial=9", "Config=53"}));
}

// Equal counts of "\r\n" and "\n" mean no line ends in a bare LF. Once the file is removed the
// save fails with E033 alone and does not create the file.
TEST(SettingsFile, SaveSettingWritesCrLfOrShowsE033)
{
    SimStation t;
    const QString path = t.station.dir.settingsPath();
    ASSERT_TRUE(SaveSetting(path, t.op, QStringLiteral("1"), QStringLiteral("ContadorColeta")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\r\nContadorColeta=1\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count("\n")) << "every line ends in CR LF";
    f.close();

    QFile::remove(path);
    EXPECT_FALSE(SaveSetting(path, t.op, QStringLiteral("1"), QStringLiteral("ContadorColeta")));
    EXPECT_EQ(t.op.messages(), QStringList{kE033});
    EXPECT_FALSE(QFile::exists(path)) << "the settings file is never created";
}

// An empty settings list makes the test delete the settings file, and machineList false deletes
// the list file. messages lists what must be shown, in order, and stop is where RunStartup ends.
struct StartupCase {
    const char *what;
    QStringList settings;   // empty: no settings file
    QStringList ports;
    bool machineList = true;
    QStringList messages;
    StartupStop stop;
};

// PSerial counts from 0, as the sorting test below shows, so index 4 is past the three ports 0 to
// 2. The last case shows both E021 and E022: a missing list is reported but does not stop
// start-up, and the settings are read after it.
TEST(Startup, FailuresShowTheirMessageAtTheirMoment)
{
    const QStringList good = lines({"Caminho=dados/QM7305.sqlite", "PSerial=1", "ContadorColeta=1", "Config=0"});
    const QStringList threePorts = {QStringLiteral("COM1"), QStringLiteral("COM3"), QStringLiteral("COM10")};
    const StartupCase cases[] = {
        {"all good", good, threePorts, true, {}, StartupStop::Completed},
        {"no machine list", good, threePorts, false, {kE021}, StartupStop::Completed},
        {"no settings file", {}, threePorts, true, {kE022}, StartupStop::E022},
        {"Config not a number",
         lines({"Caminho=x", "PSerial=1", "ContadorColeta=1", "Config=abc"}), threePorts, true, {kE022},
         StartupStop::E022},
        {"ContadorColeta missing", lines({"PSerial=1", "Config=0"}), threePorts, true, {kE022}, StartupStop::E022},
        {"port index beyond the list",
         lines({"PSerial=4", "ContadorColeta=1", "Config=0"}), threePorts, true, {kE023}, StartupStop::E023},
        {"no serial port", good, {}, true, {kE023}, StartupStop::E023},
        // The converter chosen by name is not plugged in: the port now at its
        // index is another line, and is not taken.
        {"saved port name not present",
         lines({"PSerial=1", "PSerialNome=COM9", "ContadorColeta=1", "Config=0"}), threePorts, true, {kE023},
         StartupStop::E023},
        {"no list and no settings", {}, threePorts, false, {kE021, kE022}, StartupStop::E022},
    };
    for (const StartupCase &c : cases) {
        SCOPED_TRACE(c.what);
        SimStation t;
        t.bus.portsPresent = c.ports;
        if (c.settings.isEmpty())
            QFile::remove(t.station.dir.settingsPath());
        else
            ASSERT_TRUE(writeTextLines(t.station.dir.settingsPath(), c.settings));
        if (!c.machineList)
            QFile::remove(t.station.dir.machineListPath());
        Station &s = t.station;
        // Emptying the loaded names first means a count of 9 afterwards can only come from the
        // list file start-up reads; without the file the count stays 0.
        s.machines.setNames({});
        const auto r = RunStartup(s);
        EXPECT_EQ(t.op.messages(), c.messages);
        EXPECT_EQ(r.stop, c.stop);
        // A port that is not there does not keep the machine table closed.
        const bool tableExpected = c.stop == StartupStop::Completed || c.stop == StartupStop::E023;
        // E022 leaves the table closed while E023 does not, so the settings are checked before the
        // table opens and the port is checked after it.
        EXPECT_EQ(s.db.machineTableOpen(), tableExpected);
        EXPECT_EQ(r.tableOpened, tableExpected);
        EXPECT_EQ(s.machines.count(), c.machineList ? 9 : 0);
    }
}

// Trace: Caminho and "pserial=2" are kept, and ContadorColeta=1 checks ckbAtualizaContador.
// "Config=x" then stops start-up with E022, so the port keeps the name "SIM" and the table stays
// closed: both come after the Config check.
TEST(Startup, ValuesTakenBeforeAFailureStay)
{
    SimStation t;
    ASSERT_TRUE(writeTextLines(t.station.dir.settingsPath(),
                               lines({"Caminho=\\\\Servidor\\QM7305.sqlite", "pserial=2", "ContadorColeta=1", "Config=x"})));
    RunStartup(t.station);
    EXPECT_EQ(t.op.messages(), QStringList{kE022});
    EXPECT_EQ(t.station.config.databasePath, QStringLiteral("\\\\Servidor\\QM7305.sqlite"));
    EXPECT_EQ(t.station.config.portIndex, 2);
    EXPECT_TRUE(t.station.view.checked(QStringLiteral("ckbAtualizaContador")));
    EXPECT_EQ(t.station.port.portName(), QStringLiteral("SIM")) << "the port is not named";
    EXPECT_FALSE(t.station.db.machineTableOpen());
}

// A missing Caminho is not an error: the path stays empty, start-up completes without any message,
// and ContadorColeta=0 leaves the box unchecked.
TEST(Startup, WithoutCaminhoStartsWithAnEmptyPath)
{
    SimStation t;
    ASSERT_TRUE(writeTextLines(t.station.dir.settingsPath(), lines({"PSerial=0", "ContadorColeta=0", "Config=0"})));
    const auto r = RunStartup(t.station);
    EXPECT_EQ(r.stop, StartupStop::Completed);
    EXPECT_TRUE(t.op.messages().isEmpty());
    EXPECT_EQ(t.station.config.databasePath, QString());
    EXPECT_FALSE(t.station.view.checked(QStringLiteral("ckbAtualizaContador")));
}

// The expected order is text order without regard to case: "com10" sorts between "COM1" and
// "COM3", and 10 comes before 3 because the digits are compared as text. PSerial=2 then names the
// third entry, "COM3".
TEST(Startup, PortListIsSortedAsTextAndTheSavedEntryIsNamed)
{
    SimStation t;
    t.bus.portsPresent = {QStringLiteral("COM3"), QStringLiteral("com10"), QStringLiteral("COM1")};
    ASSERT_TRUE(writeTextLines(t.station.dir.settingsPath(), lines({"PSerial=2", "ContadorColeta=1", "Config=0"})));
    RunStartup(t.station);
    EXPECT_EQ(t.station.config.portList, (QStringList{"COM1", "com10", "COM3"}));
    EXPECT_EQ(t.station.port.portName(), QStringLiteral("COM3"));
    EXPECT_TRUE(t.station.config.portListEnabled);
    EXPECT_FALSE(t.station.port.isOpen()) << "start-up does not open the port";
}

// Each row gives a Config value and what start-up must derive from it. Rows 0 and 2 give the same
// result. 256 + 1 is stored as uint8_t 1 and matches row 1, so only the low byte counts. baudEntry
// indexes baudList(), whose text must equal the baud rate: 7 is "9600" and 9 is "19200". Exactly
// one radio button is checked in each row.
TEST(Startup, ConfigByteSetsTheLine)
{
    struct Case {
        int config;
        int baud;
        int baudEntry;
        bool daylight;
        const char *radio;
        Parity parity;
        int stopBits;
    } cases[] = {
        {0, 9600, 7, false, "RadioButton1", Parity::None, 2},
        {1, 19200, 9, false, "RadioButton1", Parity::None, 2},
        {2, 9600, 7, false, "RadioButton1", Parity::None, 2},
        {52, 9600, 7, true, "RadioButton2", Parity::Odd, 1},
        {0x10 | 1, 19200, 9, false, "RadioButton4", Parity::None, 1},
        {0x20 | 8 | 0x40, 9600, 7, false, "RadioButton3", Parity::Even, 1},
        {256 + 1, 19200, 9, false, "RadioButton1", Parity::None, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        SimStation t;
        ASSERT_TRUE(writeTextLines(t.station.dir.settingsPath(),
                                   {QStringLiteral("PSerial=0"), QStringLiteral("ContadorColeta=1"),
                                    QStringLiteral("Config=%1").arg(c.config)}));
        RunStartup(t.station);
        const LineSettings line = t.station.port.lineSettings();
        EXPECT_EQ(line.baudRate, c.baud);
        EXPECT_EQ(t.station.config.CurrentBaudRate, c.baud);
        EXPECT_EQ(t.station.view.value(QStringLiteral("ComComboBaud")), c.baudEntry);
        EXPECT_EQ(baudList()[c.baudEntry], QString::number(c.baud));
        EXPECT_EQ(t.station.view.checked(QStringLiteral("CheckBox1")), c.daylight);
        for (const char *radio : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
            EXPECT_EQ(t.station.view.checked(QString::fromLatin1(radio)), QByteArray(radio) == c.radio) << radio;
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.stopBits, c.stopBits);
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_EQ(t.station.config.ConfigByte, uint8_t(c.config));
    }
}

// Each selected entry index becomes an address from SelectedAddresses[1] on, with CurrentIndex at
// 1. The text joins the addresses with no separator ("125"), and Edit3 puts " * " before each. An
// empty selection still returns true, with an empty text and an empty Edit3.
TEST(Selection, BuildsAddressesTextAndStatusLine)
{
    struct Case {
        std::vector<int> entries;
        QString text;
        int count;
        QString edit3;
    } cases[] = {
        {{1, 2, 5}, QStringLiteral("125"), 3, QStringLiteral(" * 1 * 2 * 5")},
        {{0}, QStringLiteral("0"), 1, QStringLiteral(" * 0")},
        {{}, QString(), 0, QString()},
    };
    for (const Case &c : cases) {
        SimStation t;
        Station &s = t.station;
        for (int e : c.entries)
            s.machines.setSelected(e, true);
        EXPECT_TRUE(s.BuildSelection());
        EXPECT_EQ(s.selection.SelectedText, c.text);
        EXPECT_EQ(s.selection.SelectedCount, c.count);
        EXPECT_EQ(s.selection.CurrentIndex, 1);
        EXPECT_EQ(t.text("Edit3"), c.edit3);
        EXPECT_EQ(t.text("Label3"), QStringLiteral("Enderecos Selecionados"));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(s.selection.SelectedAddresses[i + 1], c.entries[i]);
        EXPECT_TRUE(t.op.shown.empty());
    }

    SimStation t;
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("M%1").arg(i);
    // Twelve names make entries 10 and 11 exist. Their two-digit addresses are joined the same
    // way, giving "1011".
    t.station.machines.setNames(many);
    t.station.machines.setSelected(10, true);
    t.station.machines.setSelected(11, true);
    t.station.BuildSelection();
    EXPECT_EQ(t.station.selection.SelectedText, QStringLiteral("1011"));
}

// Broadcast entry 0 selected together with entry 4 is refused with W053 alone, and every entry and
// selection field is cleared, so nothing stays addressed.
TEST(Selection, BroadcastWithOthersShowsW053AndClearsEverything)
{
    SimStation t;
    Station &s = t.station;
    s.machines.setSelected(0, true);
    s.machines.setSelected(4, true);
    EXPECT_FALSE(s.BuildSelection());
    EXPECT_EQ(t.op.messages(), QStringList{kW053});
    for (int i = 0; i < s.machines.count(); ++i)
        EXPECT_FALSE(s.machines.isSelected(i)) << i;
    EXPECT_EQ(s.selection.SelectedCount, 0);
    EXPECT_EQ(s.selection.SelectedText, QString());
    EXPECT_EQ(s.selection.currentAddress(), 0);
    EXPECT_EQ(t.text("Edit3"), QString());
}

} // namespace
} // namespace qm
