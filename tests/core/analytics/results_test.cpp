// Date-range results from the stored events: the walks, their messages and
// what they show, on fixtures of a handful of rows.

#include "core/analytics/result_csv.h"
#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "core/common/regional.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QFile>
#include <QLocale>
#include <QSqlQuery>

namespace qm::test {
namespace {

struct Row {
    const char *unit;
    const char *date; // DataLin; nullptr for NULL
    const char *kind; // "Hon", "Hoff", "HLinOn", "HLinOff"
    const char *time;
    qint64 count = 0;
    const char *stamp = nullptr; // DATATX and HORATX of the collection that stored the row
};

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(sim.station.events.open(sim.station.dir.databasePath()));
        sim.select({1});
        sim.clock.setWallTime(QDateTime(QDate(2030, 1, 1), QTime(9, 0)));
    }
    void TearDown() override { useRegionalLocale(); }

    void add(std::initializer_list<Row> rows)
    {
        QSqlQuery q(sim.station.events.connection());
        for (const Row &r : rows) {
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, "
                                                 "HORATX, DataLin, %1) VALUES (?, 'M', ?, ?, ?, ?, ?)")
                                      .arg(QLatin1String(r.kind))));
            q.addBindValue(QString::fromLatin1(r.unit));
            q.addBindValue(r.count);
            const QStringList stamp = r.stamp ? QString::fromLatin1(r.stamp).split(QLatin1Char(' ')) : QStringList();
            q.addBindValue(r.stamp ? QVariant(stamp.value(0)) : QVariant(QMetaType(QMetaType::QString)));
            q.addBindValue(r.stamp ? QVariant(stamp.value(1)) : QVariant(QMetaType(QMetaType::QString)));
            q.addBindValue(r.date ? QVariant(QString::fromLatin1(r.date)) : QVariant(QMetaType(QMetaType::QString)));
            q.addBindValue(QString::fromLatin1(r.time));
            ASSERT_TRUE(q.exec());
        }
    }

    std::vector<UnitFigures> press(const char *from, const char *to)
    {
        return btResultFaixaClick(sim.station, QString::fromLatin1(from), QString::fromLatin1(to));
    }
    QString text(const QString &name) const { return sim.station.view.text(name); }
    // The tab's figures: worked, stopped, energized, switched off, each as h:m and thousandths.
    QStringList figures() const
    {
        return {text(kTeTrabalhoSexa),   text(kTeTrabalhado), text(kTeParadoSexa),     text(kTeParado),
                text(kTeEnergizadoSexa), text(kTeEnergizado), text(kTeTDesligadoSexa), text(kTeTDesligado)};
    }

    SimStation sim;
};

TEST_F(ResultsTest, WorkedTimeCases)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        const char *from, *to;
        QString worked, workedSexa;
    };
    const std::vector<Case> cases = {
        // Whole seconds: four hours are 4:00, never 3:59.
        {"on then off",
         {{"1", "10/06/2024", "Hon", "08:00:00"}, {"1", "10/06/2024", "Hoff", "12:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "4.000",
         "4:00"},
        // Nothing is known before the unit's first event: not even that it worked.
        {"first event a stop counts from the stop",
         {{"1", "10/06/2024", "Hoff", "02:00:00"},
          {"1", "10/06/2024", "Hon", "03:00:00"},
          {"1", "10/06/2024", "Hoff", "05:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "2.000",
         "2:00"},
        {"open start works until midnight",
         {{"1", "10/06/2024", "Hon", "18:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "6.000",
         "6:00"},
        // The work lasts until the unit's next event, whatever it reports: not
        // whole days from the start's time of day.
        {"work runs until the next event",
         {{"1", "10/06/2024", "Hon", "08:00:00"},
          {"1", "12/06/2024", "HLinOn", "07:00:00"},
          {"1", "12/06/2024", "Hon", "09:00:00"},
          {"1", "12/06/2024", "Hoff", "10:00:00"}},
         "10/06/2024",
         "12/06/2024",
         "48.000",
         "48:00"},
        {"a power loss ends the work",
         {{"1", "10/06/2024", "Hon", "08:00:00"},
          {"1", "10/06/2024", "HLinOff", "10:00:00"},
          {"1", "10/06/2024", "HLinOn", "11:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "2.000",
         "2:00"},
        {"no row of the unit", {{"2", "10/06/2024", "Hon", "08:00:00"}}, "10/06/2024", "10/06/2024", "0.000", "0:00"},
        // A range between two events is in the state the earlier one started.
        {"a range between a start and its stop",
         {{"1", "09/06/2024", "Hon", "08:00:00"}, {"1", "11/06/2024", "Hoff", "09:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "24.000",
         "24:00"},
        // The closing row dated after the range ends the walk: the start runs to midnight.
        {"closing row after the range",
         {{"1", "10/06/2024", "Hon", "20:00:00"}, {"1", "11/06/2024", "Hoff", "01:00:00"}},
         "10/06/2024",
         "10/06/2024",
         "4.000",
         "4:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(sim.station.events.connection()).exec(QStringLiteral("DELETE FROM tbHorimetro"));
        for (const Row &r : c.rows)
            add({r});
        press(c.from, c.to);
        EXPECT_EQ(text(kTeTrabalhado), c.worked);
        EXPECT_EQ(text(kTeTrabalhoSexa), c.workedSexa);
        EXPECT_TRUE(sim.op.shown.empty());
    }
}

// A unit's clock set back, or its history stored twice: a span that would go
// back in time counts nothing, no figure comes out negative or counted twice,
// and the result names the unit and the first such row once.
TEST_F(ResultsTest, SpansBackInTimeCountNothingAndAreNamedOnce)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        QStringList figures;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"a stop stamped before its start",
         {{"1", "10/06/2024", "Hon", "12:00:00"}, {"1", "10/06/2024", "Hoff", "10:30:00"}},
         {"0:00", "0.000", "12:00", "12.000", "12:00", "12.000", "0:00", "0.000"},
         {"Servo 1 (Prensa 1): registro 2 volta no tempo, intervalo ignorado"}},
        {"a history stored twice",
         {{"1", "10/06/2024", "HLinOn", "07:00:00"},
          {"1", "10/06/2024", "Hon", "08:00:00"},
          {"1", "10/06/2024", "Hoff", "12:00:00"},
          {"1", "10/06/2024", "HLinOn", "07:00:00"},
          {"1", "10/06/2024", "Hon", "08:00:00"},
          {"1", "10/06/2024", "Hoff", "12:00:00"},
          {"1", "10/06/2024", "HLinOff", "18:00:00"}},
         {"4:00", "4.000", "7:00", "7.000", "11:00", "11.000", "6:00", "6.000"},
         {"Servo 1 (Prensa 1): registro 4 volta no tempo, intervalo ignorado"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(sim.station.events.connection()).exec(QStringLiteral("DELETE FROM tbHorimetro"));
        QSqlQuery(sim.station.events.connection()).exec(QStringLiteral("DELETE FROM sqlite_sequence"));
        sim.op.clear();
        for (const Row &r : c.rows)
            add({r});
        const auto table = press("10/06/2024", "10/06/2024");
        EXPECT_EQ(figures(), c.figures);
        EXPECT_EQ(sim.op.messages(), c.messages);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_GE(*table[0].workedShare(), 0.0);
    }
}

TEST_F(ResultsTest, ARangeEndingBeforeItStartsIsRefused)
{
    add({{"1", "10/06/2024", "Hon", "08:00:00", 5}});
    for (const QString &name : {kTeTrabalhado, kTeParado, kTeEnergizado, kTeTDesligado, kTePecas})
        sim.station.view.setText(name, QStringLiteral("x"));
    EXPECT_TRUE(press("12/06/2024", "10/06/2024").empty());
    EXPECT_EQ(sim.op.messages(), QStringList{"Data final anterior a data inicial."});
    for (const QString &name : {kTeTrabalhado, kTeParado, kTeEnergizado, kTeTDesligado, kTePecas})
        EXPECT_EQ(text(name), QString()) << name.toStdString();

    sim.op.clear();
    Button19Click(sim.station, QStringLiteral("12/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(sim.op.messages(), QStringList{"Data final anterior a data inicial."});
}

// "Ate agora" closes the open state at the present for every figure, so the
// worked time never exceeds the energized time.
TEST_F(ResultsTest, UntilNowBringsEveryFigureToThePresent)
{
    add({{"1", "10/06/2024", "HLinOn", "07:00:00"}, {"1", "10/06/2024", "Hon", "08:00:00"}});
    sim.clock.setWallTime(QDateTime(QDate(2024, 6, 10), QTime(20, 0)));
    sim.station.view.setChecked(kCheckBox3, true);
    CheckBox3Change(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(figures(), (QStringList{"12:00", "12.000", "1:00", "1.000", "13:00", "13.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("11:00"));
    EXPECT_EQ(text(kLabel20), QStringLiteral("Ate 10/06/2024 20:00:00"));
}

// The state at the start of a range is the state after the unit's last row
// before it; what is known ends at the unit's last collection.
TEST_F(ResultsTest, RangeAfterTheLastEventKeepsItsStateUntilTheLastCollection)
{
    add({{"1", "01/12/2024", "HLinOn", "06:00:00", 1, "03/12/2024 06:00:00"},
         {"1", "01/12/2024", "Hon", "06:30:00", 2, "03/12/2024 06:00:00"}});
    press("02/12/2024", "04/12/2024");
    EXPECT_EQ(figures(), (QStringList{"30:00", "30.000", "0:00", "0.000", "30:00", "30.000", "0:00", "0.000"}));
    RangeQuery q =
        stationQuery(sim.station, QStringLiteral("1"), QStringLiteral("02/12/2024"), QStringLiteral("04/12/2024"));
    const auto tl = computeTimeline(q);
    ASSERT_TRUE(tl);
    ASSERT_EQ(tl->spans.size(), 2u);
    EXPECT_EQ(tl->spans[0].state, MachineState::Working);
    EXPECT_EQ(tl->spans[0].start, QDateTime(QDate(2024, 12, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(tl->spans[0].end, QDateTime(QDate(2024, 12, 3), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(stateWord(tl->spans[1].state), QStringLiteral("sem dados"));
    EXPECT_EQ(tl->spans[1].end, QDateTime(QDate(2024, 12, 5), QTime(0, 0), Qt::UTC));
}

// "Resultado" reads the unit's rows once for every figure of the press.
TEST_F(ResultsTest, OnePressReadsTheUnitsRowsOnce)
{
    for (int day = 1; day <= 20; ++day) {
        const QByteArray d = QDate(2024, 6, day).toString("dd/MM/yyyy").toLatin1();
        add({{"1", d.constData(), "Hon", "08:00:00"}, {"1", d.constData(), "Hoff", "12:00:00"}});
    }
    const qint64 before = eventRowsRead();
    press("01/06/2024", "30/06/2024");
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("80.000"));
    // The 40 rows, and at most the row before the range and the newest row.
    EXPECT_LE(eventRowsRead() - before, 42);
}

// Collections append unit by unit: a unit's start of one collection is followed
// in the table by another unit's rows. Closing it with the next row of the table
// would give 12 h here (the other unit's start closes nothing, then the stop
// replaces the total); its own next row gives the 4 h it worked.
TEST_F(ResultsTest, StartClosesWithTheUnitsOwnNextRow)
{
    add({{"1", "10/06/2024", "Hon", "08:00:00"},
         {"2", "10/06/2024", "Hon", "09:00:00"},
         {"2", "10/06/2024", "Hoff", "10:00:00"},
         {"1", "10/06/2024", "Hoff", "12:00:00"}});
    press("10/06/2024", "10/06/2024");
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("4.000"));
}

// The rows of a range are read through the index on the stored date form;
// rows of the unit whose date is written otherwise are read too, and a start
// among them still closes with the unit's next row.
TEST_F(ResultsTest, DatesWrittenOtherwiseAreStillRead)
{
    add({{"1", "08/06/2024", "HLinOn", "05:00:00", 1},
         {"1", "08/06/2024", "Hon", "06:00:00", 2},
         {"1", "08/06/2024", "Hoff", "07:00:00", 3},
         {"1", "9/6/2024", "Hon", "08:00:00", 4},     // typed by hand
         {"1", "09/06/2024 ", "Hoff", "10:00:00", 5}, // a trailing blank
         {"2", "09/06/2024", "Hoff", "11:00:00", 9}});
    press("07/06/2024", "10/06/2024");
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("3.000"));
    EXPECT_EQ(text(kTePecas), QStringLiteral("5"));
    EXPECT_TRUE(sim.op.shown.empty());
}

TEST_F(ResultsTest, OneDayOfEventsFillsEveryField)
{
    add({{"1", "14/12/2024", "HLinOn", "07:00:00", 3},
         {"1", "14/12/2024", "Hon", "07:10:00", 3},
         {"1", "14/12/2024", "Hoff", "12:00:00", 7},
         {"1", "14/12/2024", "Hon", "13:00:00", 7},
         {"1", "14/12/2024", "Hoff", "17:00:00", 12},
         {"1", "14/12/2024", "HLinOff", "17:30:00", 12}});
    const auto table = press("14/12/2024", "14/12/2024");
    EXPECT_EQ(figures(), (QStringList{"8:50", "8.833", "1:40", "1.667", "10:30", "10.500", "6:30", "6.500"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("7:00"));
    EXPECT_EQ(text(kEdit1), QStringLiteral("14/12/2024  17:30:00 Desligado"));
    EXPECT_EQ(sim.station.view.color(kEdit1), QStringLiteral("#808080"));
    EXPECT_EQ(text(kLabel1), QStringLiteral("Estado do Servo em:"));
    // The piece walk runs last: its count and caption stand in the second line.
    EXPECT_EQ(text(kLabel2), QStringLiteral(" Total Pecas"));
    EXPECT_EQ(text(kEdit2), QStringLiteral("12"));
    EXPECT_EQ(text(kTePecas), QStringLiteral("12"));
    EXPECT_EQ(text(kLabel3), QStringLiteral("Endereco do Servo"));
    EXPECT_EQ(text(kLabel20), kUntilNow);
    EXPECT_TRUE(sim.op.shown.empty());

    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(comparisonRow(table[0], QLatin1Char(',')),
              (QStringList{"1", sim.station.machines.name(1), "12", "8:50", "8,833", "1:40", "1,667", "10:30", "10,500",
                           "6:30", "6,500", "84,1", "Desligado", "14/12/2024 17:30:00", "7:00", "7,000"}));
}

TEST_F(ResultsTest, StoppedTimeCases)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        QString stopped;
        QString edit1;
        QString color;
    };
    const std::vector<Case> cases = {
        {"first event a start: nothing known before it",
         {{"1", "10/06/2024", "Hon", "06:00:00"},
          {"1", "10/06/2024", "Hoff", "06:00:00"},
          {"1", "10/06/2024", "HLinOff", "06:00:00"}},
         "0:00",
         "10/06/2024  06:00:00 Desligado",
         "#808080"},
        // Powered and not working is stopped time, before the stop as after it.
        {"last event a stop: stopped until midnight",
         {{"1", "10/06/2024", "HLinOn", "07:00:00"}, {"1", "10/06/2024", "Hoff", "20:00:00"}},
         "17:00",
         "10/06/2024  20:00:00 Parado",
         "#ff0000"},
        {"a power loss while working closes no stop",
         {{"1", "10/06/2024", "Hoff", "12:00:00"},
          {"1", "10/06/2024", "Hon", "13:00:00"},
          {"1", "10/06/2024", "HLinOff", "15:00:00"}},
         "1:00",
         "10/06/2024  15:00:00 Desligado",
         "#808080"},
        {"last event a start",
         {{"1", "10/06/2024", "HLinOn", "07:00:00"}, {"1", "10/06/2024", "Hon", "07:30:00"}},
         "0:30",
         "10/06/2024  07:30:00 Trabalhando",
         "#00ff00"},
        {"last event power on",
         {{"1", "10/06/2024", "HLinOn", "07:00:00"}},
         "17:00",
         "10/06/2024  07:00:00 Energizado",
         "#ffff00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery(sim.station.events.connection()).exec(QStringLiteral("DELETE FROM tbHorimetro"));
        for (const Row &r : c.rows)
            add({r});
        press("10/06/2024", "10/06/2024");
        EXPECT_EQ(text(kTeParadoSexa), c.stopped);
        EXPECT_EQ(text(kEdit1), c.edit1);
        EXPECT_EQ(sim.station.view.color(kEdit1), c.color);
    }
}

TEST_F(ResultsTest, NoEventsInTheRange)
{
    add({{"1", "01/06/2024", "Hon", "08:00:00", 5}});
    // Nothing is known of a unit without any row: the whole range is without data.
    sim.select({2});
    sim.station.view.setText(kEdit1, QStringLiteral("antes"));
    press("10/06/2024", "12/06/2024");
    EXPECT_EQ(figures(), (QStringList{"0:00", "0.000", "0:00", "0.000", "0:00", "0.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("72:00"));
    // The state line keeps its text; the piece walk writes its two notices.
    EXPECT_EQ(text(kEdit1), kNoMachineOrRange);
    EXPECT_EQ(text(kEdit2), kNotOperated);
    EXPECT_EQ(text(kTePecas), QString());
    EXPECT_EQ(sim.station.view.color(kEdit1), QString());

    // A range after all that is known of a unit has no data: no state at all.
    sim.select({1});
    press("10/06/2024", "12/06/2024");
    EXPECT_EQ(figures(), (QStringList{"0:00", "0.000", "0:00", "0.000", "0:00", "0.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("72:00"));
    EXPECT_EQ(text(kTeSemDados), QStringLiteral("72.000"));
}

// Before a unit's first stored event nothing is known of it: that time, and
// a whole range of a unit without rows, is "sem dados", never "Desligado".
TEST_F(ResultsTest, NothingIsKnownBeforeAUnitsFirstEvent)
{
    add({{"1", "10/06/2024", "Hon", "08:00:00", 1, "10/06/2024 12:00:00"}});
    press("09/06/2024", "10/06/2024");
    EXPECT_EQ(figures(), (QStringList{"4:00", "4.000", "0:00", "0.000", "4:00", "4.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("44:00"));
    const auto tl = computeTimeline(
        stationQuery(sim.station, QStringLiteral("1"), QStringLiteral("09/06/2024"), QStringLiteral("10/06/2024")));
    ASSERT_TRUE(tl);
    ASSERT_EQ(tl->spans.size(), 3u);
    EXPECT_EQ(tl->spans[0].state, MachineState::NoData);
    EXPECT_EQ(tl->spans[0].end, QDateTime(QDate(2024, 6, 10), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(tl->spans[1].state, MachineState::Working);
    EXPECT_EQ(tl->spans[2].state, MachineState::NoData);

    // A range before any row, and a unit never collected.
    for (const int unit : {1, 2}) {
        sim.select({unit});
        press("01/06/2024", "03/06/2024");
        EXPECT_EQ(figures(), (QStringList{"0:00", "0.000", "0:00", "0.000", "0:00", "0.000", "0:00", "0.000"})) << unit;
        EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("72:00")) << unit;
    }
}

// Events carry the unit's clock and the collection stamp the PC's: what is
// known ends at the unit's own time of its collection, the stamp moved by the
// offset the collection read. A unit three days behind is known until three
// days before the stamp, "Ate agora" included.
TEST_F(ResultsTest, WhatIsKnownEndsAtTheUnitsOwnTimeOfItsCollection)
{
    add({{"1", "07/06/2024", "HLinOn", "07:00:00", 1, "10/06/2024 12:00:00"},
         {"1", "07/06/2024", "Hon", "08:00:00", 2, "10/06/2024 12:00:00"}});
    press("07/06/2024", "10/06/2024");
    EXPECT_EQ(text(kTeTrabalhoSexa), QStringLiteral("76:00")) << "without the offset: up to the PC's stamp";
    QSqlQuery q(sim.station.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tbRelogio (Linha, Endereco, Defasagem) VALUES ('', 1, -259200)")));
    press("07/06/2024", "10/06/2024");
    EXPECT_EQ(figures(), (QStringList{"4:00", "4.000", "1:00", "1.000", "5:00", "5.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("91:00"));

    sim.clock.setWallTime(QDateTime(QDate(2024, 6, 10), QTime(20, 0)));
    sim.station.view.setChecked(kCheckBox3, true);
    CheckBox3Change(sim.station, QStringLiteral("07/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(text(kTeTrabalhoSexa), QStringLiteral("12:00"));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("83:00"));
}

// A unit's clock ahead of the stamp: its events are known all the same, up to
// the newest one; the rest of that day is not known.
TEST_F(ResultsTest, EventsAfterTheStampAreKnownUpToTheNewest)
{
    add({{"1", "10/06/2024", "HLinOn", "07:00:00", 1, "10/06/2024 12:00:00"},
         {"1", "10/06/2024", "Hon", "13:00:00", 2, "10/06/2024 12:00:00"},
         {"1", "10/06/2024", "Hoff", "14:00:00", 3, "10/06/2024 12:00:00"}});
    press("10/06/2024", "10/06/2024");
    EXPECT_EQ(figures(), (QStringList{"1:00", "1.000", "6:00", "6.000", "7:00", "7.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("17:00"));
}

// Stamps an earlier version wrote in the PC's regional formats are read where
// they tell one moment; one that does not is named and not guessed.
TEST_F(ResultsTest, RegionalStampsAreReadWhereTheyTellOneMoment)
{
    struct Case {
        const char *date, *time;
        const char *worked; // from the start at 08:00 on 10/06/2024 to the end of 13/06
        bool named;
    } cases[] = {
        {"13/06/2024", "12:00:00", "76:00", false}, {"6/13/24", "12:00:00 PM", "76:00", false},
        {"13.06.24", "12:00:00", "76:00", false},   {"2024-06-13", "12:00:00", "76:00", false},
        {"06/13/24", "1:30:00 PM", "77:30", false}, {"6/13/24", "11:30:00\u202fAM", "75:30", false},
        {"10/06/24", "12:00:00", "16:00", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        QSqlQuery(sim.station.events.connection()).exec(QStringLiteral("DELETE FROM tbHorimetro"));
        const std::string stamp = std::string(c.date) + " " + c.time;
        QSqlQuery q(sim.station.events.connection());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, DATATX, HORATX, DataLin, "
                                             "Hon) VALUES (1, 'M', ?, ?, '10/06/2024', '08:00:00')")));
        q.addBindValue(QString::fromLatin1(c.date));
        q.addBindValue(QString::fromUtf8(c.time));
        ASSERT_TRUE(q.exec());
        sim.op.clear();
        press("10/06/2024", "13/06/2024");
        EXPECT_EQ(text(kTeTrabalhoSexa), QString::fromLatin1(c.worked));
        EXPECT_EQ(sim.op.messages(),
                  c.named ? QStringList{"Servo 1 (Prensa 1): data da ultima coleta \"10/06/24\" ambigua (dia/mes ou "
                                        "mes/dia), conhecido ate o fim do dia do ultimo evento"}
                          : QStringList{});
    }
    EXPECT_EQ(parseStampDate(QStringLiteral("12/17/26")).date, QDate(2026, 12, 17));
    EXPECT_EQ(parseStampDate(QStringLiteral("17.12.26")).date, QDate(2026, 12, 17));
    EXPECT_EQ(parseStampDate(QStringLiteral("05/05/26")).date, QDate(2026, 5, 5));
    EXPECT_TRUE(parseStampDate(QStringLiteral("05/06/26")).ambiguous);
    EXPECT_FALSE(parseStampDate(QStringLiteral("31/02/2026")).date);
    EXPECT_EQ(parseStampTime(QStringLiteral("2:26:23 PM")), 14 * 3600 + 26 * 60 + 23);
    EXPECT_EQ(parseStampTime(QStringLiteral("12:05:00 AM")), 5 * 60);
    EXPECT_FALSE(parseStampTime(QStringLiteral("13:05:00 PM")));
}

// A range after the unit's last event: while its state is known (up to its
// collection) the fields show that state, begun by that event; where nothing
// is known, every figure is 0, all of it "sem dados", and the notices say so.
TEST_F(ResultsTest, ARangeAfterTheLastEventGivesOneCoherentAnswer)
{
    add({{"1", "08/06/2024", "HLinOn", "07:00:00", 4, "10/06/2024 12:00:00"},
         {"1", "08/06/2024", "Hon", "07:30:00", 5, "10/06/2024 12:00:00"}});
    press("10/06/2024", "10/06/2024");
    EXPECT_EQ(figures(), (QStringList{"12:00", "12.000", "0:00", "0.000", "12:00", "12.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("12:00"));
    EXPECT_EQ(text(kEdit1), QStringLiteral("08/06/2024  07:30:00 Trabalhando"));
    EXPECT_EQ(sim.station.view.color(kEdit1), QStringLiteral("#00ff00"));
    EXPECT_EQ(text(kEdit2), QString());
    EXPECT_TRUE(sim.op.shown.empty());

    press("11/06/2024", "11/06/2024");
    EXPECT_EQ(figures(), (QStringList{"0:00", "0.000", "0:00", "0.000", "0:00", "0.000", "0:00", "0.000"}));
    EXPECT_EQ(text(kTeSemDadosSexa), QStringLiteral("24:00"));
    EXPECT_EQ(text(kEdit1), kNoMachineOrRange);
    EXPECT_EQ(text(kEdit2), kNotOperated);
    EXPECT_EQ(sim.station.view.color(kEdit1), QString());
}

TEST_F(ResultsTest, PieceTotalIsTheCountAtTheLastEvent)
{
    add({{"1", "10/06/2024", "Hon", "08:00:00", 10},
         {"1", "10/06/2024", "Hoff", "09:00:00", 12},
         {"1", "11/06/2024", "Hon", "08:00:00", 15}});
    Button19Click(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("11/06/2024"));
    EXPECT_EQ(text(kTePecas), QStringLiteral("15"));
    EXPECT_EQ(text(kEdit2), QStringLiteral("15"));
    EXPECT_EQ(text(kLabel2), QStringLiteral(" Total Pecas"));
}

TEST_F(ResultsTest, BrazilianDecimalComma)
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    add({{"1", "10/06/2024", "Hon", "08:00:00"}, {"1", "10/06/2024", "Hoff", "12:20:00"}});
    CheckBox3Change(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("4,333"));
    EXPECT_EQ(text(kTeTrabalhoSexa), QStringLiteral("4:20"));
    EXPECT_EQ(text(kTeParado), QStringLiteral("11,667"));
    // The last figure written to the status line is the energized time.
    EXPECT_EQ(text(kEdit2), QStringLiteral("16,000horas"));
    EXPECT_EQ(text(kLabel2), QStringLiteral("Tempo Parado 1/1000h"));
}

TEST_F(ResultsTest, UntilNowClosesTheOpenStartAtThePresent)
{
    add({{"1", "10/06/2024", "Hon", "18:00:00"}});
    sim.clock.setWallTime(QDateTime(QDate(2024, 6, 10), QTime(20, 0)));
    sim.station.view.setChecked(kCheckBox3, true);
    CheckBox3Change(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("2.000"));
    EXPECT_EQ(text(kLabel20), QStringLiteral("Ate 10/06/2024 20:00:00"));

    // "Resultado" clears the switch first and computes without it.
    press("10/06/2024", "10/06/2024");
    EXPECT_FALSE(sim.station.view.checked(kCheckBox3));
    EXPECT_EQ(text(kLabel20), kUntilNow);
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("6.000"));

    // At midnight the caption leaves the time out.
    sim.clock.setWallTime(QDateTime(QDate(2024, 6, 11), QTime(0, 0)));
    sim.station.view.setChecked(kCheckBox3, true);
    CheckBox3Change(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(text(kLabel20), QStringLiteral("Ate 11/06/2024"));
}

TEST_F(ResultsTest, MessagesAndWhatSurvivesThem)
{
    struct Case {
        const char *name;
        bool select;
        const char *from, *to;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"nothing selected", false, "10/06/2024", "10/06/2024", {kW005}},
        {"no start date", true, "", "10/06/2024", {kW063, kW065, kW061}},
        {"no end date", true, "10/06/2024", "", {kW064, kW066, kW062}},
        {"dates that do not convert", true, "31/02/2024", "10/06/2024", {kE060, kE061, kE058}},
        {"month first", true, "06/30/2024", "10/06/2024", {kE060, kE061, kE058}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.op.clear();
        sim.select(c.select ? std::initializer_list<int>{1} : std::initializer_list<int>{});
        sim.station.view.setText(kTeTrabalhado, QStringLiteral("x"));
        sim.station.view.setText(kTeParado, QStringLiteral("x"));
        sim.station.view.setText(kTePecas, QStringLiteral("x"));
        press(c.from, c.to);
        EXPECT_EQ(sim.op.messages(), c.messages);
        const QString cleared = c.select ? QString() : QStringLiteral("x");
        EXPECT_EQ(text(kTeTrabalhado), cleared);
        EXPECT_EQ(text(kTeParado), cleared);
        EXPECT_EQ(text(kTePecas), cleared);
    }
    sim.op.clear();
    sim.select({});
    Button19Click(sim.station, QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    EXPECT_EQ(sim.op.messages(), QStringList{"Selecione uma maquina e Entre com as datas. W047"});
}

TEST_F(ResultsTest, BadRowsAreReportedAndPassedOver)
{
    add({{"1", "10/06/2024", "Hon", "08:00:00", 4},
         {"1", "10/06/2024", "Hoff", "25:00:00", 5}, // no such time: the span counts zero
         {"1", "xx/06/2024", "Hon", "09:00:00", 6},  // no such date: the row is passed over
         {"1", nullptr, "Hon", "09:00:00", 7},       // no date at all: passed over silently
         {"1", "10/06/2024", "HLinOff", "18:00:00", 8}});
    press("10/06/2024", "10/06/2024");
    // One reading of the rows: each bad row is reported once.
    EXPECT_EQ(sim.op.messages(), (QStringList{kE065, kE064}));
    // The start lasts until the power loss; the stop without a time moves nothing.
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("10.000"));
    EXPECT_EQ(text(kTePecas), QStringLiteral("8"));
}

TEST_F(ResultsTest, MissingDatabaseFile)
{
    sim.station.config.databasePath = sim.tmp.filePath(QStringLiteral("nao_existe.sqlite"));
    sim.station.events.close();
    press("10/06/2024", "10/06/2024");
    ASSERT_EQ(sim.op.shown.size(), 3u);
    EXPECT_EQ(sim.op.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(sim.op.messages(), (QStringList{kE062, kE056}));
}

TEST_F(ResultsTest, SeveralMachinesShowTheFirstAndCompareAll)
{
    add({{"2", "10/06/2024", "Hon", "08:00:00", 1},
         {"2", "10/06/2024", "Hoff", "09:00:00", 2},
         {"3", "10/06/2024", "Hon", "08:00:00", 3},
         {"3", "10/06/2024", "Hoff", "11:00:00", 4}});
    sim.select({2, 3});
    const auto table = press("10/06/2024", "10/06/2024");
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("1.000"));
    EXPECT_EQ(text(kEdit3), QStringLiteral("2"));
    EXPECT_EQ(text(kLbCampos), "Campos: Prensa 2 (2), a primeira de 2 maquinas selecionadas; todas na tabela abaixo");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].unit, QStringLiteral("2"));
    EXPECT_EQ(table[1].unit, QStringLiteral("3"));
    EXPECT_EQ(table[1].worked, 3 * 3600);
    EXPECT_EQ(table[1].pieces->last, QStringLiteral("4"));

    sim.select({3});
    press("10/06/2024", "10/06/2024");
    EXPECT_EQ(text(kLbCampos), "Campos: Torno CNC 3 (3)");
    EXPECT_EQ(text(kTeTrabalhado), QStringLiteral("3.000"));
}

TEST_F(ResultsTest, TimelineSpansAndCsv)
{
    add({{"1", "10/06/2024", "HLinOn", "07:00:00"},
         {"1", "10/06/2024", "Hon", "07:10:00"},
         {"1", "10/06/2024", "Hoff", "12:00:00"},
         {"1", "10/06/2024", "HLinOff", "17:30:00"}});
    RangeQuery q =
        stationQuery(sim.station, QStringLiteral("1"), QStringLiteral("10/06/2024"), QStringLiteral("10/06/2024"));
    const auto tl = computeTimeline(q);
    ASSERT_TRUE(tl);
    ASSERT_EQ(tl->spans.size(), 5u);
    EXPECT_EQ(tl->spans[0].state, MachineState::NoData);
    EXPECT_EQ(tl->spans[2].state, MachineState::Working);
    EXPECT_EQ(tl->spans[2].seconds(), 4 * 3600 + 50 * 60);
    EXPECT_EQ(tl->total[size_t(MachineState::SwitchedOff)], 6 * 3600 + 30 * 60);
    EXPECT_EQ(tl->total[size_t(MachineState::NoData)], 7 * 3600);
    // Powered before the start counts as stopped, as the stopped time counts it.
    EXPECT_EQ(tl->spans[1].state, MachineState::Stopped);
    EXPECT_EQ(tl->total[size_t(MachineState::Stopped)], 5 * 3600 + 40 * 60);

    const QByteArray csv = timelineCsv({*tl});
    const QList<QByteArray> lines = csv.split('\n');
    EXPECT_EQ(lines[0], QByteArray("\xEF\xBB\xBF"
                                   "Endereco;Maquina;Estado;Inicio;Fim;Duracao h:m;Duracao 1/1000h\r"));
    EXPECT_EQ(lines[3], QByteArray("1;Prensa 1;Trabalhando;10/06/2024 07:10:00;10/06/2024 12:00:00;4:50;4,833\r"));

    const QString path = sim.tmp.filePath(QStringLiteral("linha.csv"));
    ASSERT_TRUE(writeCsvFile(path, csv));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), csv);
    EXPECT_FALSE(writeCsvFile(sim.tmp.filePath(QStringLiteral("nao/existe/linha.csv")), csv));
}

TEST(ResultsIndex, RangeReadsUseTheIndexAndOlderFilesGetIt)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("antigo.sqlite"));
    // A file of an earlier version: no line column, the indexes keyed by address.
    ASSERT_TRUE(makeEarlierVersionFile(path));

    EventTable events;
    ASSERT_TRUE(events.open(path));
    QSqlQuery q(events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM tbHorimetro WHERE Linha = '' AND "
                                      "Endereco = '1' AND %1 BETWEEN '20240601' AND '20240630'")
                           .arg(sqlDialect::dataLinKey(Dialect::SQLite))));
    QString plan;
    while (q.next())
        plan += q.value(3).toString();
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX tbHorimetro_Linha_Data (Linha=? AND Endereco=? AND "
                                             "<expr>>? AND <expr><?)")))
        << plan.toStdString();
}

TEST(ResultsFormat, HoursMinutesAndDates)
{
    EXPECT_EQ(FormatHoursMinutes(5400), QStringLiteral("1:30"));
    EXPECT_EQ(FormatHoursMinutes(900), QStringLiteral("0:15"));
    EXPECT_EQ(FormatHoursMinutes(36 * 3600 + 59 * 60 + 56), QStringLiteral("36:59"));
    EXPECT_EQ(FormatHoursMinutes(-(36 * 3600 + 35 * 60 + 10)), QStringLiteral("-36:35"));
    EXPECT_EQ(FormatHoursMinutes(-35 * 60), QStringLiteral("-0:35"));
    EXPECT_EQ(parseDayFirstDate(QStringLiteral("07/03/2017")), QDate(2017, 3, 7));
    EXPECT_EQ(parseDayFirstDate(QStringLiteral("7/3/2017")), QDate(2017, 3, 7));
    EXPECT_FALSE(parseDayFirstDate(QStringLiteral("2017-03-07")));
    EXPECT_EQ(parseTimeOfDay(QStringLiteral("14:30:05")), 14 * 3600 + 30 * 60 + 5);
    EXPECT_FALSE(parseTimeOfDay(QStringLiteral("14:63:05")));
}

} // namespace
} // namespace qm::test
