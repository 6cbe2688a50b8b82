// Stable port names: the links of the by-id folder listed beside the kernel
// names, and a port chosen by its stable name found again after the converter
// came back under another kernel name.

#include "core/common/text_file.h"
#include "core/link/port_select.h"
#include "core/link/serial_port.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "support/sim_station.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

// A folder of fake devices and a by-id folder of links to them.
class DeviceFolders {
public:
    // The temporary directory is removed with the object, so each test gets its own "dev" and
    // "by-id" folders and nothing carries over between tests.
    DeviceFolders()
    {
        QDir(tmp.path()).mkpath(QStringLiteral("dev"));
        QDir(tmp.path()).mkpath(QStringLiteral("by-id"));
    }
    // Creates an empty regular file only when none exists yet. A second call for the same name
    // reuses the file without truncating it. The path is returned even if the open fails.
    QString device(const QString &name) const
    {
        const QString path = tmp.filePath(QStringLiteral("dev/") + name);
        if (!QFile::exists(path)) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
        }
        return path;
    }
    QString byId() const { return tmp.filePath(QStringLiteral("by-id")); }
    QString link(const QString &name) const { return byId() + QLatin1Char('/') + name; }
    // (Re)points link `name` at `target`.
    bool plug(const QString &name, const QString &target) const
    {
        // QFile::link does not overwrite an existing entry, so the old link is removed first. When
        // there is nothing to remove, the failed removal is ignored.
        QFile::remove(link(name));
        return QFile::link(target, link(name));
    }

    // Public so that tests can build paths outside "dev", such as a target that is never created
    // or a folder that does not exist.
    QTemporaryDir tmp;
};

TEST(StablePortNames, LinksToDevicesPresentAreListedBesideTheKernelNames)
{
    DeviceFolders f;
    const QString usb0 = f.device(QStringLiteral("ttyUSB0"));
    const QString usb1 = f.device(QStringLiteral("ttyUSB1"));
    ASSERT_TRUE(f.plug(QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0"), usb0));
    // Nothing ever creates dev/ttyUSB7, so this link dangles.
    ASSERT_TRUE(f.plug(QStringLiteral("usb-Prolific_gone-if00-port0"), f.tmp.filePath(QStringLiteral("dev/ttyUSB7"))));
    QFile plain(f.link(QStringLiteral("not-a-link")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QString ftdi = f.link(QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0"));
    // Only the link whose target exists survives: the dangling link and the plain regular file are
    // both dropped.
    const auto names = stablePortNames(f.byId());
    ASSERT_EQ(names.size(), 1u) << "a dangling link and a plain file are no ports";
    EXPECT_EQ(names[0].path, ftdi);
    // The device is compared by canonical path because the temporary folder's own path may pass
    // through symlinks, so a plain string compare with usb0 could differ.
    EXPECT_EQ(names[0].device, QFileInfo(usb0).canonicalFilePath());

    // The port is given the test's by-id folder, so its listing and stable names come from these
    // links.
    SerialPort port(f.byId());
    const QStringList listed = port.availablePorts();
    // The link must appear exactly once in the list, not once for itself and again for its device.
    EXPECT_EQ(listed.count(ftdi), 1);
    EXPECT_FALSE(listed.contains(f.link(QStringLiteral("usb-Prolific_gone-if00-port0"))));
    EXPECT_FALSE(listed.contains(f.link(QStringLiteral("not-a-link"))));

    // The stable name of a device, of the link itself, and of a device without one.
    const struct {
        QString name, stable;
    } cases[] = {{usb0, ftdi}, {ftdi, ftdi}, {usb1, QString()}, {QStringLiteral("ttyUSB99"), QString()}, {}};
    for (const auto &c : cases)
        EXPECT_EQ(port.stableName(c.name), c.stable) << c.name.toStdString();

    // A by-id folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(stablePortNames(f.tmp.filePath(QStringLiteral("nothing-here"))).empty());
}

TEST(StablePortNames, AConverterBackUnderAnotherKernelNameIsStillFound)
{
    DeviceFolders f;
    ASSERT_TRUE(f.plug(QStringLiteral("usb-FTDI_A-if00-port0"), f.device(QStringLiteral("ttyUSB0"))));
    const QString ftdi = f.link(QStringLiteral("usb-FTDI_A-if00-port0"));
    SerialPort port(f.byId());
    test::ScriptedOperator op;
    SystemClock clock;
    QTemporaryDir work;
    QString error;
    ASSERT_TRUE(makeWorkDir(work.filePath(QStringLiteral("dados")), &error)) << error.toStdString();
    const WorkDir dir{work.filePath(QStringLiteral("dados"))};
    // Reads the settings file from disk on every call, so it shows what was saved, not what is
    // held in memory. A missing file reads as an empty list.
    auto saved = [&](const char *key) {
        return settings::value(readTextLines(dir.settingsPath()).value_or(QStringList{}), QString::fromLatin1(key));
    };

    // The operator picks the converter in the list.
    {
        // The station lives only in this block, so the next start sees nothing but what this one
        // saved to the settings file.
        Station s(port, clock, op, dir);
        RunStartup(s);
        const int at = int(s.config.portList.indexOf(ftdi));
        ASSERT_GE(at, 0);
        // Choosing from the list is expected to save both the index (PSerial) and the stable name
        // (PSerialNome).
        ASSERT_TRUE(ComComboBox1Change(s, s.config.portList, at));
        EXPECT_EQ(saved("PSerial"), QString::number(at));
        EXPECT_EQ(saved("PSerialNome"), ftdi);
    }

    // Unplugged and plugged back as ttyUSB1, with another converter that lists
    // before it: the index moved, the name did not.
    ASSERT_TRUE(f.plug(QStringLiteral("usb-FTDI_A-if00-port0"), f.device(QStringLiteral("ttyUSB1"))));
    // The new link takes over ttyUSB0, the converter's old kernel name, and its name sorts first.
    // A start that trusted either the saved index or the old device would pick the wrong
    // converter.
    ASSERT_TRUE(f.plug(QStringLiteral("usb-0000_B-if00-port0"), f.device(QStringLiteral("ttyUSB0"))));
    {
        Station s(port, clock, op, dir);
        // Drops the messages of the earlier block, so the check below covers this start only.
        op.clear();
        EXPECT_EQ(RunStartup(s).stop, StartupStop::Completed);
        EXPECT_EQ(op.messages(), QStringList());
        EXPECT_EQ(port.portName(), ftdi);
        const int at = int(s.config.portList.indexOf(ftdi));
        // The index follows the saved name to its new place in the list, so it differs from the
        // saved PSerial.
        EXPECT_EQ(s.config.portIndex, at);
        EXPECT_EQ(s.view.value(QStringLiteral("ComComboBox1")), at);
        // The new kernel device now resolves to the same link.
        EXPECT_EQ(port.stableName(f.tmp.filePath(QStringLiteral("dev/ttyUSB1"))), ftdi);
    }

    // Not plugged in at the start: the port at the old index is not taken.
    ASSERT_TRUE(QFile::remove(ftdi));
    {
        Station s(port, clock, op, dir);
        // The port is set to a name no list holds. The check below then shows that startup did not
        // switch to whatever now sits at the saved index.
        ASSERT_TRUE(port.setPortName(QStringLiteral("ttyNothing")));
        op.clear();
        EXPECT_EQ(RunStartup(s).stop, StartupStop::E023);
        EXPECT_EQ(op.messages(), QStringList{kE023});
        EXPECT_EQ(port.portName(), QStringLiteral("ttyNothing"));
    }
}

TEST(StablePortNames, TheCliListsThemWithTheDeviceTheyLeadTo)
{
    DeviceFolders f;
    const QString usb0 = f.device(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(f.plug(QStringLiteral("usb-FTDI_A-if00-port0"), usb0));
    QTemporaryDir work;
    const QString dados = work.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM7305_SERIAL_BY_ID"), f.byId());
    p.setProcessEnvironment(env);
    const QString ftdi = f.link(QStringLiteral("usb-FTDI_A-if00-port0"));
    // QM_CLI_BINARY is a string-literal macro holding the path of the command-line binary. The
    // chosen port is passed with --port.
    p.start(QStringLiteral(QM_CLI_BINARY),
            {QStringLiteral("--dados"), dados, QStringLiteral("--port"), ftdi, QStringLiteral("ports")});
    // Also false when the process fails to start. It waits 30 s at most.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList out = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList mine = out.filter(ftdi);
    ASSERT_EQ(mine.size(), 1) << out.join(QLatin1Char('\n')).toStdString();
    // The line is expected to end with a tab, the link, a tab, "-> " and the canonical device
    // path, then a tab and "*", for the port passed with --port.
    EXPECT_TRUE(mine[0].endsWith(QLatin1Char('\t') + ftdi + QStringLiteral("\t-> ")
                                 + QFileInfo(usb0).canonicalFilePath() + QStringLiteral("\t*")))
        << mine[0].toStdString();
}

} // namespace
} // namespace qm
