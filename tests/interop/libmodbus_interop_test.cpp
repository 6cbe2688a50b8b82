// Our units and our master against libmodbus on pseudo-terminals.

#include "core/device/clock_ops.h"
#include "core/link/modbus_codec.h"
#include "core/link/serial_port.h"
#include "support/sim_station.h"

#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>
#include <modbus.h>
#include <thread>

namespace qm {
namespace {

// A process that prints what to open and serves until it is ended.
class Helper {
public:
    // The read channel decides whether readLine reads the child's standard output or its standard
    // error. The result of waitForStarted is not checked, so a failed start shows up later as an
    // empty line.
    Helper(const QString &program, const QStringList &args, QProcess::ProcessChannel channel)
    {
        proc_.setReadChannel(channel);
        proc_.start(program, args);
        proc_.waitForStarted(10000);
    }
    // Asks the child to end, and kills it if it has not exited within 5 s.
    ~Helper()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000))
            proc_.kill();
    }
    // Waits until a whole line is buffered or 10 s pass with no new data; returns the line
    // trimmed, or an empty string after a timeout or exit.
    QString readLine()
    {
        while (!proc_.canReadLine() && proc_.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }

private:
    QProcess proc_;
};

modbus_t *openMaster(const QString &device, int slave)
{
    // 9600 baud, no parity, 8 data bits, 2 stop bits. On a failed connect the context is freed and
    // null is returned.
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 2);
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx, slave);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

TEST(Interop, LibmodbusMasterTalksToTheSimulatedUnits)
{
    // The simulator is started with three units and prints the device to open as the first line of
    // its standard output.
    Helper sim(QStringLiteral(QM_SIM_BINARY), {QStringLiteral("--sim-units"), QStringLiteral("3")},
               QProcess::StandardOutput);
    const QString device = sim.readLine();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/")));
    modbus_t *ctx = openMaster(device, 2);
    ASSERT_NE(ctx, nullptr);

    // Watchdog registers: write two, read them back.
    const uint16_t wdt[2] = {60, 300};
    EXPECT_EQ(modbus_write_registers(ctx, 16, 2, wdt), 2);
    uint16_t back[2] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 16, 2, back), 2);
    EXPECT_EQ(back[0], 60);
    EXPECT_EQ(back[1], 300);

    // The clock: set in BCD, read back one field a byte.
    const uint16_t clock[4] = {0x0930, 0x1407, 0x0303, 0x1700};
    EXPECT_EQ(modbus_write_registers(ctx, 0, 4, clock), 4);
    uint16_t now[4] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 0, 4, now), 4);
    EXPECT_EQ(now[1], (14 << 8) | 7) << "14 h on the 7th";
    EXPECT_EQ(now[2], (3 << 8) | 3) << "March, a Tuesday";
    EXPECT_EQ(now[3], 17 << 8);

    // The largest read, and the exceptions of a unit.
    uint16_t block[125];
    // 125 registers is the largest count a Modbus read of holding registers allows.
    EXPECT_EQ(modbus_read_registers(ctx, 50, 125, block), 125);
    uint16_t none[2];
    // Address 60000 draws an illegal-address exception, and reading coils draws an
    // illegal-function exception, since the unit only serves registers.
    EXPECT_EQ(modbus_read_registers(ctx, 60000, 2, none), -1);
    EXPECT_EQ(errno, EMBXILADD);
    uint8_t coils[1];
    EXPECT_EQ(modbus_read_bits(ctx, 0, 1, coils), -1);
    EXPECT_EQ(errno, EMBXILFUN);

    // Nobody answers another address.
    modbus_set_slave(ctx, 9);
    // The timeout is cut to 300 ms so that waiting for the absent unit 9 does not cost the full
    // second.
    modbus_set_response_timeout(ctx, 0, 300000);
    EXPECT_EQ(modbus_read_registers(ctx, 16, 2, back), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    modbus_close(ctx);
    modbus_free(ctx);
}

// A libmodbus unit on one end of a socat pair; our master on the other.
TEST(Interop, OurMasterTalksToALibmodbusUnit)
{
    // With -d -d socat writes a line containing "PTY is" and the device path for each end on its
    // standard error; the loop stops at two ends or at an empty line.
    Helper socat(QStringLiteral(QM_SOCAT),
                 {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                  QStringLiteral("pty,raw,echo=0")},
                 QProcess::StandardError);
    QStringList ends;
    const QRegularExpression pty(QStringLiteral("PTY is (\\S+)"));
    while (ends.size() < 2) {
        const QString line = socat.readLine();
        if (line.isEmpty())
            break;
        const auto m = pty.match(line);
        if (m.hasMatch())
            ends << m.captured(1);
    }
    ASSERT_EQ(ends.size(), 2);

    modbus_t *unit = modbus_new_rtu(ends[0].toLocal8Bit().constData(), 9600, 'N', 8, 2);
    ASSERT_NE(unit, nullptr);
    modbus_set_slave(unit, 1);
    ASSERT_EQ(modbus_connect(unit), 0);
    // Only 64 holding registers, with no coils or inputs; registers 0–3 hold the clock and 16–17
    // the watchdog.
    modbus_mapping_t *map = modbus_mapping_new(0, 0, 64, 0);
    ASSERT_NE(map, nullptr);
    // Clock registers as a unit keeps them: 14:05:09 on Tuesday 07/03/2017.
    map->tab_registers[0] = (9 << 8) | 5;
    map->tab_registers[1] = (14 << 8) | 7;
    map->tab_registers[2] = (3 << 8) | 3;
    map->tab_registers[3] = 17 << 8;
    map->tab_registers[16] = 60;
    map->tab_registers[17] = 300;
    std::atomic<bool> stop{false};
    std::thread server([&] {
        // The 100 ms indication timeout makes modbus_receive return regularly, so the loop sees
        // stop; after stop is set, join waits at most about that long.
        modbus_set_indication_timeout(unit, 0, 100000);
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop) {
            const int n = modbus_receive(unit, query);
            if (n > 0)
                modbus_reply(unit, query, n, map);
        }
    });

    QTemporaryDir tmp;
    QString error;
    ASSERT_TRUE(makeWorkDir(tmp.filePath(QStringLiteral("dados")), &error));
    SerialPort port;
    SystemClock clock;
    test::ScriptedOperator op;
    Station s(port, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))});
    // Our master is given the other end of the pair after the machine list is loaded.
    s.machines.load(s.dir.machineListPath());
    port.setPortName(ends[1]);
    s.machines.setSelected(1, true);
    s.machines.setCurrentItem(1);
    s.BuildSelection();

    EXPECT_TRUE(Button10Click(s));
    EXPECT_EQ(s.view.text(QStringLiteral("Edit2")), QStringLiteral("14:05:09   07/03/2017 terca"));

    EXPECT_TRUE(s.link.SendReadRequest(16, 2));
    EXPECT_TRUE(s.link.ReceiveReadReply());
    // Bytes 3–6 of the reply follow the address, function and byte count: 00 3C is 60 and 01 2C is
    // 300.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(s.link.FrameBuffer.data()), s.link.RxCount).mid(3, 4),
              test::hex("00 3C 01 2C"));

    // The check on register 16 further down shows the low half, 0x003D, landing in register 16.
    EXPECT_TRUE(s.link.WriteRegisterPair(0x012C003D, 16));
    EXPECT_TRUE(s.link.readWaiting());
    // A reply to a write of multiple registers is 8 bytes: address, function, start address,
    // register count and CRC.
    EXPECT_EQ(s.link.RxCount, 8) << "the unit echoes the write";
    EXPECT_TRUE(s.link.rxCrcOk());

    // Button1Click sets the unit's clock from the wall clock; the year byte is compared in BCD as
    // two digits after 2000.
    EXPECT_TRUE(Button1Click(s));
    EXPECT_EQ(op.messages(), QStringList{kClockOk});
    const QDateTime sent = clock.wallTime();
    EXPECT_EQ(map->tab_registers[3] >> 8, ToBcd(uint8_t(sent.date().year() - 2000)));
    EXPECT_EQ(map->tab_registers[16], 0x3D);

    stop = true;
    server.join();
    port.close();
    modbus_mapping_free(map);
    modbus_close(unit);
    modbus_free(unit);
}

} // namespace
} // namespace qm
