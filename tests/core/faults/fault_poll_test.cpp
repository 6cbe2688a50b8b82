#include "core/common/regional.h"
#include "core/faults/fault_log.h"
#include "core/faults/fault_poll.h"
#include "core/link/modbus_codec.h"
#include "core/store/fault_rows.h"
#include "support/port_reason.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::SimStation;

// Records what the alert asked of the sound.
class RecordingSound final : public SoundPlayer {
public:
    bool startLoop(const QString &path) override
    {
        calls << QStringLiteral("start ") + QFileInfo(path).fileName();
        return playable;
    }
    void stop() override { calls << QStringLiteral("stop"); }
    QStringList calls;
    bool playable = true;
};

struct FaultStation : SimStation {
    FaultStation() : SimStation(4)
    {
        EXPECT_TRUE(station.db.open(station.dir.databasePath()));
        polling.switchTimer = [this](bool on) { timerSwitches << on; };
    }
    std::vector<FaultRowText> rows()
    {
        std::vector<FaultRowText> r;
        FaultRows(station.db).page(0, 1000, &r);
        return r;
    }
    QStringList states()
    {
        QStringList s;
        for (const auto &r : rows())
            s << r.Estado_Servo.toString();
        return s;
    }
    void setInterval(const QString &t) { station.view.setText(kTeFalhas, t); }
    // The alert's "since" of row `id` as the table shows it.
    QString since(qint64 id)
    {
        const auto r = FaultRows(station.db).row(id);
        return r ? r->Data_Tx + QLatin1Char(' ') + r->Hora_Tx : QString();
    }
    bool poll()
    {
        clock.advanceUs(61'000'000);
        return btVerificaFalhaClick(station, alarm, sound);
    }
    void alertOn(bool withSound)
    {
        station.view.setChecked(kCkbSinalPopup, true);
        station.view.setChecked(kCkbSom, withSound);
    }
    FaultPolling polling;
    FaultAlarm alarm;
    QList<bool> timerSwitches;
    RecordingSound sound;
};

// The fault table on either database: the station's tables are there.
template <class S> class OnDatabase : public test::OnBothDatabases {
protected:
    void SetUp() override
    {
        QM_REQUIRE_DATABASE(base);
        t.station.config.databasePath = base.path();
        ASSERT_TRUE(t.station.db.open(base.path())) << t.station.db.lastError().toStdString();
    }
    test::TestDatabase base{GetParam()};
    S t;
};
using FaultAlert = OnDatabase<FaultStation>;

TEST(FaultPoll, OneRowPerUnitWithItsStateText)
{
    FaultStation t;
    t.network.unit(1)->forcedFaultState = 0;
    t.network.unit(2)->forcedFaultState = 3;
    t.network.unit(3)->forcedFaultState = 7;
    t.network.unit(4)->faults.silent = true;
    t.select({1, 2, 3, 4});
    ASSERT_TRUE(btVerificaFalhaClick(t.station, t.alarm, t.sound));

    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], readRequest(2, 18, 1));
    EXPECT_EQ(t.states(), (QStringList{"ok", "Horim/Cont", "7", "Off/ErroRx"}));
    const auto rows = t.rows();
    EXPECT_EQ(rows[1].Endereco.toInt(), 2);
    EXPECT_EQ(rows[1].NomeServo, t.station.machines.name(2));
    EXPECT_EQ(rows[1].Data_Tx, regionalDate(t.clock.wallTime().date()));
    EXPECT_TRUE(rows[1].Motivo_Falha.isNull());
    EXPECT_EQ(t.text("Edit1"), "Coleta de falhas completa");
    EXPECT_EQ(t.station.selection.CurrentIndex, 4);
    // The silent unit is logged; no alert was asked for.
    EXPECT_EQ(t.logLines().size(), 1);
    EXPECT_TRUE(t.op.messages().isEmpty());
    EXPECT_TRUE(t.sound.calls.isEmpty());
}

// The PC's own port failing is no unit's state: the poll ends with the port's
// message, the unit that met the failure gets no row and the units after it are
// not asked. The units polled before keep their rows; the alert stays as it was.
TEST(FaultPoll, APortFailureEndsThePollWithoutARowForTheUnit)
{
    const struct {
        const char *what;
        int trigger; // the unit whose request, as it ends on the line, brings the failure (0: before the poll)
        std::function<void(FaultStation &)> fail;
        QString message;
        int asked; // requests written in the failed poll
    } cases[] = {
        {"cannot be opened", 0, [](FaultStation &t) { t.bus.failOpen = true; }, test::withReason(kE036), 0},
        {"refuses to write", 1, [](FaultStation &t) { t.bus.failWrite = true; }, kE036, 1},
        {"pulled out", 2, [](FaultStation &t) { t.bus.unplug(); }, kE037, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FaultStation t;
        t.network.unit(1)->forcedFaultState = 2;
        t.select({1, 2, 3});
        t.alertOn(true);
        ASSERT_TRUE(t.poll());
        const QString alert = t.alarm.alert.text();
        const quint64 revision = t.alarm.alert.revision;
        t.takeFrames();
        t.station.view.setText(kEdit1, QString());
        if (c.trigger == 0) {
            t.station.port.close(); // the poll opens it afresh and meets the failure
            c.fail(t);
        }
        t.network.onFrame = [&](const QByteArray &f) {
            if (uint8_t(f[0]) == c.trigger)
                c.fail(t);
        };

        EXPECT_FALSE(t.poll());
        EXPECT_EQ(t.op.messages(), QStringList{c.message});
        // The first poll's rows and those of the units polled before the failure.
        QStringList states{"Horimetro", "ok", "ok"};
        if (c.trigger > 0)
            states << "Horimetro";
        EXPECT_EQ(t.states(), states);
        std::vector<QByteArray> asked;
        for (int a = 1; a <= c.asked; ++a)
            asked.push_back(readRequest(uint8_t(a), 18, 1));
        EXPECT_EQ(t.takeFrames(), asked);
        EXPECT_EQ(t.text("Edit1"), "");
        EXPECT_EQ(t.alarm.alert.text(), alert);
        EXPECT_EQ(t.alarm.alert.revision, revision);
        EXPECT_FALSE(t.bus.isOpen()) << "the next operation opens it again";

        // The converter back: the next poll asks every unit again.
        t.network.onFrame = nullptr;
        t.bus.failOpen = t.bus.failWrite = false;
        t.op.clear();
        ASSERT_TRUE(t.poll());
        EXPECT_EQ(t.rows().size(), states.size() + 3);
        EXPECT_EQ(t.text("Edit1"), "Coleta de falhas completa");
        EXPECT_TRUE(t.op.messages().isEmpty());
    }
}

TEST(FaultPoll, StateTexts)
{
    const std::pair<uint8_t, const char *> cases[] = {{0, "ok"},         {1, "Contador"}, {2, "Horimetro"},
                                                      {3, "Horim/Cont"}, {7, "7"},        {255, "255"}};
    for (const auto &[byte, text] : cases)
        EXPECT_EQ(faultStateText(byte), QString::fromLatin1(text)) << int(byte);
}

TEST(FaultPoll, GuardsBeforeAnyFrame)
{
    FaultStation t;
    EXPECT_FALSE(btVerificaFalhaClick(t.station, t.alarm, t.sound));
    t.select({0});
    EXPECT_FALSE(btVerificaFalhaClick(t.station, t.alarm, t.sound));
    EXPECT_EQ(t.op.messages(), (QStringList{"Selecione uma maquina. W006",
                                            "Endereco zero nao se aplica neste caso. Selecione uma ou mais "
                                            "maquinas. W007"}));
    EXPECT_TRUE(t.takeFrames().empty());
    EXPECT_TRUE(t.rows().empty());
}

TEST(FaultPoll, SwitchingOnChecksTheInterval)
{
    const struct {
        const char *text;
        const char *message; // empty: accepted
        const char *after;   // the field afterwards
    } cases[] = {
        {"", "Nao entrou com tempo em minutos. Maximo 255 minutos. W012", ""},
        {"5a", "So pode conter numero, nao letras. W013", ""},
        {"256", "Valor nao pode ser maior que 255 ou negativo. W014", ""},
        {"-1", "Valor nao pode ser maior que 255 ou negativo. W014", ""},
        {"99999999999999999999", "Valor nao pode ser maior que 255 ou negativo. W014", ""},
        {"255", "", "255"},
        {"0", "", "0"},
    };
    for (const auto &c : cases) {
        FaultStation t;
        t.select({1});
        t.setInterval(QString::fromLatin1(c.text));
        const bool on = btFalhasClick(t.station, t.polling);
        EXPECT_EQ(on, !*c.message) << c.text;
        EXPECT_EQ(t.op.messages(), *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{}) << c.text;
        EXPECT_EQ(t.text("teFalhas"), QString::fromLatin1(c.after));
        EXPECT_EQ(t.polling.FaultPollingActive, on);
    }

    FaultStation none;
    none.setInterval(QStringLiteral("5"));
    EXPECT_FALSE(btFalhasClick(none.station, none.polling));
    EXPECT_EQ(none.op.messages(), QStringList{"Selecione ao menos um servo na lista. W011"});
}

TEST(FaultPoll, AtivarDesativarAndSoundImpliesTheMessage)
{
    FaultStation t;
    t.select({1});
    t.setInterval(QStringLiteral("5"));
    t.station.view.setChecked(kCkbSom, true);
    ASSERT_TRUE(btFalhasClick(t.station, t.polling));
    EXPECT_TRUE(t.station.view.checked(kCkbSinalPopup));
    EXPECT_EQ(t.text("btFalhas"), "Desativar");
    EXPECT_EQ(t.station.view.color(kTeFalhas), "#00ff00");
    ASSERT_TRUE(btFalhasClick(t.station, t.polling));
    EXPECT_FALSE(t.polling.FaultPollingActive);
    EXPECT_EQ(t.text("btFalhas"), "Ativar");
    EXPECT_EQ(t.station.view.color(kTeFalhas), "#e3e3e3");
    EXPECT_EQ(t.timerSwitches, (QList<bool>{true, false}));
}

// The ticks at which a poll ran, over `ticks` minutes; `edit` may change the field before a tick.
QList<int> pollTicks(FaultStation &t, int ticks, const std::function<void(int)> &edit = {})
{
    QList<int> at;
    for (int m = 1; m <= ticks; ++m) {
        if (edit)
            edit(m);
        const auto before = t.rows().size();
        Timer2Timer(t.station, t.polling, t.alarm, t.sound);
        if (t.rows().size() > before)
            at << m;
    }
    return at;
}

TEST(FaultPoll, TimerPollsEveryIntervalFromSwitchingOn)
{
    FaultStation t;
    t.select({1});
    t.setInterval(QStringLiteral("5"));
    // Minutes counted before switching on do not count.
    t.polling.FaultPollMinutes = 17;
    ASSERT_TRUE(btFalhasClick(t.station, t.polling));
    EXPECT_EQ(pollTicks(t, 15), (QList<int>{5, 10, 15}));

    // An interval already passed polls at the next tick; then every new interval.
    FaultStation c;
    c.select({1});
    c.setInterval(QStringLiteral("5"));
    ASSERT_TRUE(btFalhasClick(c.station, c.polling));
    EXPECT_EQ(pollTicks(c, 9,
                        [&](int m) {
                            if (m == 4)
                                c.setInterval(QStringLiteral("2"));
                        }),
              (QList<int>{4, 6, 8}));

    FaultStation z;
    z.select({1});
    z.setInterval(QStringLiteral("0"));
    ASSERT_TRUE(btFalhasClick(z.station, z.polling));
    EXPECT_EQ(pollTicks(z, 3), (QList<int>{1, 2, 3}));

    // Ticks that fell due during another operation count as minutes, with one poll.
    FaultStation late;
    late.select({1});
    late.setInterval(QStringLiteral("2"));
    ASSERT_TRUE(btFalhasClick(late.station, late.polling));
    Timer2Timer(late.station, late.polling, late.alarm, late.sound, 3);
    EXPECT_EQ(late.rows().size(), 1u);
    EXPECT_EQ(late.polling.FaultPollMinutes, 0);
}

TEST(FaultPoll, AnInvalidIntervalAtATickSwitchesPollingOffOnce)
{
    FaultStation t;
    t.select({1});
    t.setInterval(QStringLiteral("3"));
    ASSERT_TRUE(btFalhasClick(t.station, t.polling));
    Timer2Timer(t.station, t.polling, t.alarm, t.sound);
    t.setInterval(QStringLiteral("3x"));
    for (int i = 0; i < 5; ++i)
        Timer2Timer(t.station, t.polling, t.alarm, t.sound);
    EXPECT_EQ(t.op.messages(), QStringList{"So pode conter numero, nao letras. W013"});
    EXPECT_FALSE(t.polling.FaultPollingActive);
    EXPECT_EQ(t.text("btFalhas"), "Ativar");
    EXPECT_EQ(t.station.view.color(kTeFalhas), "#e3e3e3");
    EXPECT_EQ(t.timerSwitches, (QList<bool>{true, false}));
    EXPECT_TRUE(t.rows().empty());
}

TEST_P(FaultAlert, ListsEveryUnitInFaultAndFollowsEachPoll)
{
    const QString p2 = t.station.machines.name(2), t3 = t.station.machines.name(3), i4 = t.station.machines.name(4);
    t.network.unit(1)->forcedFaultState = 0;
    t.network.unit(2)->forcedFaultState = 2;
    t.network.unit(3)->forcedFaultState = 1;
    t.network.unit(4)->faults.silent = true;
    t.select({1, 2, 3, 4});
    t.alertOn(true);
    ASSERT_TRUE(t.poll());
    // Rows 2 to 4 are the first fault rows of units 2 to 4.
    const QString since2 = t.since(2), since3 = t.since(3), since4 = t.since(4);
    EXPECT_EQ(t.alarm.alert.text(), "E041 Falha ->  3 servos em falha\n" + p2 + ", endereco 2: Horimetro desde "
                                        + since2 + "\n" + t3 + ", endereco 3: Contador desde " + since3 + "\n" + i4
                                        + ", endereco 4: Off/ErroRx desde " + since4);
    EXPECT_TRUE(t.alarm.alert.shown);
    EXPECT_TRUE(t.alarm.alert.unacknowledged);
    // Nothing modal: polling is not held up by the alert.
    EXPECT_TRUE(t.op.shown.empty());
    EXPECT_EQ(t.sound.calls, QStringList{"start Tada.wav"});

    // A minute on, unit 3 works again: the same alert lists the two left, each
    // still in fault since its first row; the sound loops on.
    t.network.unit(3)->forcedFaultState = 0;
    const quint64 revision = t.alarm.alert.revision;
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.alarm.alert.text(), "E041 Falha ->  2 servos em falha\n" + p2 + ", endereco 2: Horimetro desde "
                                        + since2 + "\n" + i4 + ", endereco 4: Off/ErroRx desde " + since4);
    EXPECT_GT(t.alarm.alert.revision, revision);
    EXPECT_EQ(t.sound.calls, QStringList{"start Tada.wav"});

    // In fault again, unit 3 is in fault since its new row (row 11 of the third poll).
    t.network.unit(3)->forcedFaultState = 3;
    t.network.unit(2)->forcedFaultState = 0;
    t.network.unit(4)->faults.silent = false;
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.alarm.alert.text(),
              "E041 Falha ->  1 servo em falha\n" + t3 + ", endereco 3: Horim/Cont desde " + t.since(11));
    EXPECT_NE(t.since(11), since3);

    // None left: the window closes and the sound stops.
    t.network.unit(3)->forcedFaultState = 0;
    ASSERT_TRUE(t.poll());
    EXPECT_FALSE(t.alarm.alert.shown);
    EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "stop"}));
    EXPECT_TRUE(t.op.shown.empty());
}

TEST_P(FaultAlert, TheRunStartFollowsTheTableBetweenAlerts)
{
    const QString m1 = t.station.machines.name(1);
    const auto listed = [&](qint64 firstRow) {
        return "E041 Falha ->  1 servo em falha\n" + m1 + ", endereco 1: Contador desde " + t.since(firstRow);
    };
    t.select({1});
    t.network.unit(1)->forcedFaultState = 1;
    t.alertOn(false);
    ASSERT_TRUE(t.poll()); // row 1
    // Unseen by the alert (screen off), the unit works a while and falls in fault again.
    t.station.view.setChecked(kCkbSinalPopup, false);
    t.network.unit(1)->forcedFaultState = 0;
    ASSERT_TRUE(t.poll()); // row 2
    t.network.unit(1)->forcedFaultState = 1;
    ASSERT_TRUE(t.poll()); // row 3
    t.alertOn(false);
    ASSERT_TRUE(t.poll()); // row 4
    EXPECT_EQ(t.alarm.alert.text(), listed(3));
    ASSERT_TRUE(t.poll()); // row 5
    EXPECT_EQ(t.alarm.alert.text(), listed(3));
    // The run's first row deleted in the fault log: the run starts at the next one.
    ASSERT_NE(t.since(3), t.since(4));
    ASSERT_TRUE(FaultRows(t.station.db).remove(3));
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.alarm.alert.text(), listed(4));
}

TEST_P(FaultAlert, AcknowledgedFaultsStaySilentUntilANewOne)
{
    t.network.unit(1)->forcedFaultState = 1;
    t.select({1, 2});
    t.alertOn(true);
    ASSERT_TRUE(t.poll());
    acknowledgeFaults(t.alarm, t.sound);
    EXPECT_FALSE(t.alarm.alert.unacknowledged);
    EXPECT_TRUE(t.alarm.alert.shown);
    ASSERT_TRUE(t.poll());
    EXPECT_TRUE(t.alarm.alert.shown);
    EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "stop"}));

    // Each of these is a new fault: the sound starts again, and stops when acknowledged.
    const std::function<void()> newFaults[] = {
        [&] { t.network.unit(1)->forcedFaultState = 3; }, // the state changed
        [&] { t.network.unit(2)->forcedFaultState = 2; }, // another unit
        [&] {                                             // recovered, then in fault again
            t.network.unit(1)->forcedFaultState = 0;
            ASSERT_TRUE(t.poll());
            t.network.unit(1)->forcedFaultState = 3;
        },
        [&] { // the same while the screen alert was off
            t.station.view.setChecked(kCkbSinalPopup, false);
            t.network.unit(1)->forcedFaultState = 0;
            ASSERT_TRUE(t.poll());
            t.network.unit(1)->forcedFaultState = 3;
            ASSERT_TRUE(t.poll());
            t.alertOn(true);
        },
    };
    for (const auto &fault : newFaults) {
        t.sound.calls.clear();
        fault();
        ASSERT_TRUE(t.poll());
        EXPECT_TRUE(t.alarm.alert.unacknowledged);
        acknowledgeFaults(t.alarm, t.sound);
        ASSERT_TRUE(t.poll());
        EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "stop"}));
    }

    // Closing the window acknowledges too; it opens again for a new fault only.
    dismissFaultAlert(t.alarm, t.sound);
    ASSERT_TRUE(t.poll());
    EXPECT_FALSE(t.alarm.alert.shown);
    t.network.unit(2)->forcedFaultState = 1;
    ASSERT_TRUE(t.poll());
    EXPECT_TRUE(t.alarm.alert.shown);
    EXPECT_TRUE(t.alarm.alert.unacknowledged);
    EXPECT_TRUE(t.op.shown.empty());
}

TEST_P(FaultAlert, ScreenAndSoundOptions)
{
    t.network.unit(1)->forcedFaultState = 2;
    t.select({1});
    // Neither: rows are written, nothing is shown or played.
    ASSERT_TRUE(t.poll());
    EXPECT_FALSE(t.alarm.alert.shown);
    EXPECT_EQ(t.rows().size(), 1u);
    // Screen only: the window, silent.
    t.alertOn(false);
    ASSERT_TRUE(t.poll());
    EXPECT_TRUE(t.alarm.alert.shown);
    EXPECT_TRUE(t.sound.calls.isEmpty());
    // Sound checked while a fault waits: it plays at once; unchecked, it stops at once.
    t.station.view.setChecked(kCkbSom, true);
    faultAlertOptionsChanged(t.station, t.alarm, t.sound);
    t.station.view.setChecked(kCkbSom, false);
    faultAlertOptionsChanged(t.station, t.alarm, t.sound);
    EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "stop"}));
    // Screen unchecked: the window closes, with its sound.
    t.alertOn(true);
    faultAlertOptionsChanged(t.station, t.alarm, t.sound);
    t.station.view.setChecked(kCkbSinalPopup, false);
    faultAlertOptionsChanged(t.station, t.alarm, t.sound);
    EXPECT_FALSE(t.alarm.alert.shown);
    EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "stop", "start Tada.wav", "stop"}));
    ASSERT_TRUE(t.poll());
    EXPECT_FALSE(t.alarm.alert.shown);
    EXPECT_TRUE(t.op.shown.empty());
}

TEST_P(FaultAlert, SoundMissingIsToldOnceAndTheAlertStillShows)
{
    t.network.unit(1)->forcedFaultState = 1;
    t.select({1});
    t.alertOn(true);
    t.sound.playable = false;
    ASSERT_TRUE(t.poll());
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.op.messages(), QStringList{"Arquivo de som nao existe no diretorio do programa. E040"});
    EXPECT_TRUE(t.alarm.alert.shown);
    // The file put back plays at the next poll.
    t.sound.playable = true;
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.sound.calls, (QStringList{"start Tada.wav", "start Tada.wav", "start Tada.wav"}));
}

TEST_P(FaultAlert, AllOkShowsAndPlaysNothing)
{
    t.select({1, 2});
    t.alertOn(true);
    ASSERT_TRUE(t.poll());
    EXPECT_EQ(t.states(), (QStringList{"ok", "ok"}));
    EXPECT_FALSE(t.alarm.alert.shown);
    EXPECT_TRUE(t.op.shown.empty());
    EXPECT_TRUE(t.sound.calls.isEmpty());
}

TEST(FaultAlertOnFile, ARunThatCannotBeReadGivesThePollTime)
{
    FaultStation t;
    t.alertOn(false);
    QSqlQuery q(t.station.db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                                      "VALUES (1, 'M', 'x', 'y', 'Contador')")));
    const QDateTime at = t.clock.wallTime();
    const QString pollTime = regionalDate(at.date()) + QLatin1Char(' ') + regionalTime(at.time());
    const std::vector<UnitFaultState> polled{{1, QStringLiteral("M"), QStringLiteral("Contador")}};
    ShowFaultAlert(t.station, t.alarm, t.sound, polled, at);
    EXPECT_EQ(t.alarm.alert.text(), "E041 Falha ->  1 servo em falha\nM, endereco 1: Contador desde " + pollTime);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE tbFalhas")));
    ShowFaultAlert(t.station, t.alarm, t.sound, polled, at);
    EXPECT_EQ(t.alarm.alert.text(), "E041 Falha ->  1 servo em falha\nM, endereco 1: Contador desde " + pollTime);
    EXPECT_EQ(t.op.messages(), (QStringList{"Dado com tipo errado na tabela de Falhas. E039",
                                            "Nao consigo abrir a tabela Falhas. E038"}));
}

TEST(SimWatchdog, AQuietInputLongerThanItsWatchdogRaisesTheFault)
{
    FaultStation t;
    sim::SimUnit &u = *t.network.unit(1);
    const QDateTime now = u.clockAt(t.clock.wallTime());
    u.hourMeterQuietSince = now.addSecs(-100);
    u.counterQuietSince = now.addSecs(-20);
    const struct {
        uint16_t hourWdt, countWdt;
        const char *state;
    } cases[] = {{0, 0, "ok"}, {99, 0, "Horimetro"}, {100, 0, "ok"}, {0, 19, "Contador"}, {99, 19, "Horim/Cont"}};
    t.select({1});
    for (const auto &c : cases) {
        u.setReg(16, c.hourWdt);
        u.setReg(17, c.countWdt);
        const FaultPollRun polled = PollSelectedUnits(t.station);
        ASSERT_FALSE(polled.failed);
        EXPECT_EQ(polled.units.at(0).state, QString::fromLatin1(c.state)) << c.hourWdt << ' ' << c.countWdt;
    }
    // A machine at work keeps both inputs alive.
    u.hourMeterQuietSince.reset();
    u.counterQuietSince.reset();
    EXPECT_EQ(PollSelectedUnits(t.station).units.at(0).state, "ok");
    // A value stored in the register reads back as it is.
    u.setReg(18, 1);
    EXPECT_EQ(PollSelectedUnits(t.station).units.at(0).state, "Contador");
}

TEST(SimWatchdog, TheActivityScriptSetsTheQuietInputs)
{
    FaultStation t;
    sim::SimUnit &u = *t.network.unit(1);
    u.fillLogger(t.clock.wallTime(), 3, 11);
    // The script ends before the unit's present moment; whatever the machine
    // last did decides whether the inputs are quiet.
    const bool stopped = u.hourMeterQuietSince.has_value();
    u.setReg(16, 1);
    u.setReg(17, 1);
    t.select({1});
    EXPECT_EQ(PollSelectedUnits(t.station).units.at(0).state, stopped ? "Horim/Cont" : "ok");
}

// ---- the fault log ------------------------------------------------------------

struct LogStation : FaultStation {
    // Rows with these states, oldest first.
    void fill(const QStringList &states)
    {
        FaultTable table(station.db);
        for (const QString &st : states)
            ASSERT_TRUE(table.append(1, QStringLiteral("M"), clock.wallTime(), st));
    }
    FaultLog log;
};

using FaultLog = OnDatabase<LogStation>;

TEST_P(FaultLog, SearchStepsThroughTheFaultRows)
{
    t.fill({"ok", "Contador", "ok", "Horimetro"});
    t.op.answers = {Answer::Yes, Answer::Yes};
    EXPECT_FALSE(SearchFault(t.station, t.log));
    EXPECT_EQ(t.log.currentId, 4);
    EXPECT_FALSE(t.log.FaultSearchStarted);
    ASSERT_EQ(t.op.shown.size(), 3u);
    EXPECT_EQ(t.op.titles, (QStringList{"Encontrou Falha ->", "Encontrou Falha ->"}));
    EXPECT_EQ(t.op.shown[0].text, "Buscar outra falha?.");
    EXPECT_EQ(t.op.shown[2].text, "Fim da tabela. W056");

    // Starts again at the first row; a cancelled search is found again.
    t.op.clear();
    t.op.answers = {Answer::Cancel, Answer::Cancel};
    EXPECT_TRUE(SearchFault(t.station, t.log));
    EXPECT_EQ(t.log.currentId, 2);
    EXPECT_EQ(t.log.currentColumn, 2);
    EXPECT_TRUE(SearchFault(t.station, t.log));
    EXPECT_EQ(t.log.currentId, 2);
    // From a row the operator selected.
    t.log.currentId = 3;
    t.op.answers = {Answer::Cancel};
    EXPECT_TRUE(SearchFault(t.station, t.log));
    EXPECT_EQ(t.log.currentId, 4);
}

TEST_P(FaultLog, SearchStopsOnAMissingState)
{
    t.fill({"ok", ""});
    SearchFault(t.station, t.log);
    EXPECT_EQ(t.op.messages(), QStringList{"Valor informado na coluna Estado do Servo nao valido (null). E042"});
    EXPECT_EQ(t.log.currentId, 2);
}

TEST_P(FaultLog, NoteKeepsItsFirst255Characters)
{
    t.fill({"ok", "Contador"});
    t.log.currentId = 2;
    t.op.inputs = {QString(300, QLatin1Char('x')), QString(), std::nullopt};
    ASSERT_TRUE(btAnotarFalhaClick(t.station, t.log));
    EXPECT_FALSE(btAnotarFalhaClick(t.station, t.log));
    EXPECT_FALSE(btAnotarFalhaClick(t.station, t.log));
    EXPECT_EQ(t.op.shown[0].text, "Entre com a falha ocorrida||");
    EXPECT_EQ(t.rows()[1].Motivo_Falha.toString(), QString(255, QLatin1Char('x')));
    EXPECT_TRUE(t.rows()[0].Motivo_Falha.isNull());
    EXPECT_EQ(t.log.currentColumn, 5);
}

TEST_P(FaultLog, DeleteAndEmptyAskFirstAndDefaultToNo)
{
    t.fill({"ok", "Contador", "Horimetro"});
    t.log.currentId = 2;
    t.op.answers = {Answer::No, Answer::Yes, Answer::Cancel, Answer::Yes, Answer::Yes};
    EXPECT_FALSE(btDeletarRegClick(t.station, t.log));
    EXPECT_TRUE(btDeletarRegClick(t.station, t.log));
    EXPECT_EQ(t.states(), (QStringList{"ok", "Horimetro"}));
    EXPECT_EQ(t.log.currentId, 3);
    EXPECT_FALSE(btApagarTabClick(t.station, t.log));
    EXPECT_TRUE(btApagarTabClick(t.station, t.log));
    EXPECT_TRUE(t.rows().empty());
    // An empty table: nothing to do after the question.
    EXPECT_TRUE(btApagarTabClick(t.station, t.log));
    for (const auto &shown : t.op.shown) {
        EXPECT_TRUE(shown.abandonByDefault) << shown.text.toStdString();
        EXPECT_TRUE(shown.text == "Quer apagar o registro selecionado definitivamente ?"
                    || shown.text == "Apagar toda a Tabela de Falhas ?");
    }

    // The next poll adds its rows to the empty table.
    t.select({1, 2});
    ASSERT_TRUE(btVerificaFalhaClick(t.station, t.alarm, t.sound));
    EXPECT_EQ(t.rows().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Db, FaultAlert, testing::Values(test::Backend::SQLite, test::Backend::PostgreSQL),
                         test::backendParamName);
INSTANTIATE_TEST_SUITE_P(Db, FaultLog, testing::Values(test::Backend::SQLite, test::Backend::PostgreSQL),
                         test::backendParamName);

} // namespace
} // namespace qm
