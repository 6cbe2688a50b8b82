/*
 * Runs the main window's start-up over the state one Station holds. RunStartup loads the machine
 * list, then reads the settings through readSettings, which also applies the Config byte to the
 * port and its controls. It then selects the saved port with selectSavedPort and finally opens the
 * database and the machine table. The steps must run in this order, because each later step reads
 * what readSettings left in s.config: the port name and index, and the database path.
 */
#include "core/settings/startup.h"

#include "core/common/text_file.h"
#include "core/settings/line_choice.h"
#include "core/settings/settings_file.h"
#include "core/station.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

const QStringList &baudList()
{
    static const QStringList list = {
        QStringLiteral("Personalizado"), QStringLiteral("110"),    QStringLiteral("300"),    QStringLiteral("600"),
        QStringLiteral("1200"),          QStringLiteral("2400"),   QStringLiteral("4800"),   QStringLiteral("9600"),
        QStringLiteral("14400"),         QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
        QStringLiteral("57600"),         QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
    return list;
}

namespace {
const LineFormat kFormats[4] = {
    {"RadioButton1", "Sem Paridade   (8N2)", Parity::None, 2},
    {"RadioButton4", "Sem Paridade   (8N1)", Parity::None, 1},
    {"RadioButton3", "Paridade Par     (8E1)", Parity::Even, 1},
    {"RadioButton2", "Paridade Impar (8O1)", Parity::Odd, 1},
};
} // namespace

const LineFormat &lineFormat(int bits45)
{
    // Masking keeps any argument inside the four entries; for example 5 gives entry 1, the 8N1
    // format.
    return kFormats[bits45 & 3];
}
const LineFormat *lineFormats()
{
    return kFormats;
}

void applyConfigByte(Station &s, uint8_t config)
{
    LineSettings line = s.port.lineSettings();
    // For example, Config 0x25 has bits 0-1 = 1, so 19200; bit 2 set, so CheckBox1 checked; and
    // bits 4-5 = 2, so 8E1 on RadioButton3. Values 2 and 3 leave both the port's baud rate and
    // CurrentBaudRate as they were.
    switch (config & 3) {
    case 0:
        line.baudRate = 9600;
        s.view.setValue(QStringLiteral("ComComboBaud"), kBaudEntry9600);
        s.config.CurrentBaudRate = 9600;
        break;
    case 1:
        line.baudRate = 19200;
        s.view.setValue(QStringLiteral("ComComboBaud"), kBaudEntry19200);
        s.config.CurrentBaudRate = 19200;
        break;
    default:
        break; // the port keeps the baud rate it has
    }
    s.view.setChecked(QStringLiteral("CheckBox1"), (config & 4) != 0);
    const LineFormat &f = lineFormat((config >> 4) & 3);
    // Comparing addresses checks only the button of the chosen format and unchecks the other
    // three.
    for (int i = 0; i < 4; ++i)
        s.view.setChecked(QString::fromLatin1(kFormats[i].radioButton), &kFormats[i] == &f);
    line.parity = f.parity;
    line.stopBits = f.stopBits;
    line.dataBits = 8;
    s.port.setLineSettings(line);
}

QStringList sortedPortList(const Port &port, const QString &typed)
{
    QStringList names = port.availablePorts();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The typed path is appended after sorting, so it is always last, and only when the system did
    // not list it already.
    if (!typed.isEmpty() && !names.contains(typed) && QDir::isAbsolutePath(typed) && QFileInfo::exists(typed))
        names << typed;
    return names;
}

namespace {

// Step 2: the settings file. False after E022.
bool readSettings(Station &s)
{
    const auto lines = readTextLines(s.dir.settingsPath());
    if (!lines)
        return false;
    s.config.databasePath = settings::value(*lines, QStringLiteral("Caminho"));
    // The line's name; a working directory without one is the one unnamed line.
    s.setLine(settings::value(*lines, QStringLiteral("Linha")).trimmed());

    // A missing key or a value that is not a whole number gives nullopt; a number keeps only its
    // low byte, so 300 becomes 44.
    auto number = [&](const char *key) -> std::optional<uint8_t> {
        const auto text = settings::find(*lines, QString::fromLatin1(key));
        if (!text)
            return std::nullopt;
        const auto v = settings::toWholeNumber(*text);
        if (!v)
            return std::nullopt;
        return uint8_t(*v & 0xFF);
    };
    const auto portIndex = number("PSerial");
    // A missing PSerial, ContadorColeta or Config fails the step, but what was set before it
    // (database path, line, port index) stays in effect.
    if (!portIndex)
        return false;
    s.config.portIndex = *portIndex;
    s.config.portName = settings::value(*lines, QStringLiteral("PSerialNome")).trimmed();
    const auto counter = number("ContadorColeta");
    if (!counter)
        return false;
    s.view.setChecked(QStringLiteral("ckbAtualizaContador"), *counter == 1);
    const auto config = number("Config");
    if (!config)
        return false;
    s.config.ConfigByte = *config;
    applyConfigByte(s, *config);
    return true;
}

} // namespace

QString portNameToUse(const Port &port, const QString &entry)
{
    const QString stable = port.stableName(entry);
    return stable.isEmpty() ? entry : stable;
}

bool selectSavedPort(Station &s)
{
    Config &c = s.config;
    c.portListEnabled = true;
    c.portList = sortedPortList(s.port, c.portName);
    if (!c.portName.isEmpty()) {
        // The converter chosen by name: its place in the list moves as ports
        // come and go. Missing, it is not there now, and the port at its old
        // index would be another line.
        const qsizetype at = c.portList.indexOf(c.portName);
        // An index above 255 cannot be held in the uint8_t portIndex, so it is refused rather than
        // truncated.
        if (at < 0 || at > 255)
            return false;
        c.portIndex = uint8_t(at);
    }
    // Without a saved name the saved index is taken as it is; for example PSerial 3 with only two
    // ports present fails here.
    if (c.portIndex >= c.portList.size())
        return false;
    s.view.setValue(QStringLiteral("ComComboBox1"), c.portIndex);
    return s.port.setPortName(portNameToUse(s.port, c.portList[c.portIndex]));
}

bool readSettingsFile(Station &s)
{
    return readSettings(s);
}

StartupResult RunStartup(Station &s, bool choosePort)
{
    StartupResult r;
    // A missing machine list does not stop start-up: the list is emptied, E021 is shown, and the
    // machine seeding below is skipped.
    r.machineListLoaded = s.machines.load(s.dir.machineListPath());
    if (!r.machineListLoaded) {
        s.machines.setNames({});
        s.op.message(kE021);
    }
    if (!readSettings(s)) {
        s.op.message(kE022);
        r.stop = StartupStop::E022;
        return r;
    }
    if (choosePort && !selectSavedPort(s)) {
        if (Database::isServerPath(s.config.databasePath)) {
            // An office PC without a converter reading a plant's database.
            r.withoutPort = true;
            s.view.setText(kLabel1, QStringLiteral("Info"));
            s.view.setText(kEdit1, kNoPortReadOnly);
        } else {
            s.op.message(kE023);
            // No return here, so the database step still runs and the machine table is ready once
            // a port is picked.
            r.stop = StartupStop::E023;
            // The machine table does not depend on the port: picking a port in
            // the list must be all the operator has left to do.
        }
    }
    // The conditions short-circuit: seedLineMachines runs only after the database opened and the
    // list loaded, and openMachineTable only after both succeeded.
    if (!s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))
        || (r.machineListLoaded && !seedLineMachines(s)) || !s.db.openMachineTable()) {
        s.op.message(kE026);
        // An E023 already recorded is kept, so stop names the first failure even when E026 is also
        // shown.
        if (r.stop == StartupStop::Completed)
            r.stop = StartupStop::E026;
        return r;
    }
    r.tableOpened = true;
    return r;
}

} // namespace qm
