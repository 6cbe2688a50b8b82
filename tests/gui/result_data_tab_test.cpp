// The tab "ResultData" in the real window: the fields, the status lines, the
// comparison table, the timeline and the CSV export.

#include "core/analytics/results.h"
#include "gui/date_field.h"
#include "gui/result_data_tab.h"
#include "gui/timeline_view.h"
#include "gui_harness.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QTableWidget>

namespace qm::test {
namespace {

using D = DialogScript;

class ResultTab : public Gui {
protected:
    // Writes eight rows straight into tbHorimetro, all dated 07/03/2017. Each row fills only the
    // time column named by its kind (HLinOn, Hon, Hoff, HLinOff), so the results walk has one
    // known day to work on. The tests call it before start().
    void addEvents()
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        QSqlQuery q(db.connection());
        // Unit 1 is on at 07:10 to 12:00 and 13:00 to 17:00, giving 4:50 + 4:00 = 8:50 worked. The
        // line runs 07:00 to 17:30, giving 10:30 energized and 10:30 − 8:50 = 1:40 stopped. 17:30
        // to 24:00 gives 6:30 off, and 0:00 to 07:00 gives 7:00 with no data. The last counter,
        // 12, gives the pieces. Unit 2 works 08:00 to 09:00, so 1:00.
        const struct {
            const char *unit, *kind, *time;
            int count;
        } rows[] = {{"1", "HLinOn", "07:00:00", 3}, {"1", "Hon", "07:10:00", 3},     {"2", "Hon", "08:00:00", 1},
                    {"2", "Hoff", "09:00:00", 2},   {"1", "Hoff", "12:00:00", 7},    {"1", "Hon", "13:00:00", 7},
                    {"1", "Hoff", "17:00:00", 12},  {"1", "HLinOff", "17:30:00", 12}};
        for (const auto &r : rows) {
            // The kind goes into the SQL text through arg() because a column name cannot be a
            // bound value; the unit, count and time are bound.
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DataLin, %1) "
                                                 "VALUES (?, 'x', ?, '07/03/2017', ?)")
                                      .arg(QLatin1String(r.kind))));
            q.addBindValue(QString::fromLatin1(r.unit));
            q.addBindValue(r.count);
            q.addBindValue(QString::fromLatin1(r.time));
            ASSERT_TRUE(q.exec());
        }
    }
    void setRange(QDate from, QDate to)
    {
        w<gui::DateField>("DtEditIni")->setDate(from);
        w<gui::DateField>("DtEditFim")->setDate(to);
    }
    QString field(const char *name) { return w<QLineEdit>(name)->text(); }
    // The fields show numbers with QLocale's decimal point, so "8.833" becomes "8,833" under a
    // comma locale before comparing.
    QString dec(const char *number) { return QString::fromLatin1(number).replace('.', QLocale().decimalPoint()); }
};

TEST_F(ResultTab, ResultadoFillsFieldsTableAndTimeline)
{
    addEvents();
    start();
    auto *tab = window->findChild<gui::ResultDataTab *>();
    ASSERT_TRUE(tab);
    clickMachine(1);
    // A Ctrl+click adds machine 2 to machine 1, so the comparison table gets one row per machine:
    // two rows.
    clickMachine(2, Qt::ControlModifier);
    setRange(QDate(2017, 3, 7), QDate(2017, 3, 7));
    EXPECT_EQ(tab->fromText(), QStringLiteral("07/03/2017"));
    EXPECT_EQ(w<QPushButton>("btResultFaixa")->toolTip(), gui::kResultHint);

    press("btResultFaixa");
    // The results arrive after the walk ends, so the test waits for the table rather than reading
    // it at once.
    ASSERT_TRUE(waitUntil([&] { return w<QTableWidget>("tbComparativo")->rowCount() == 2; }));
    EXPECT_EQ((QStringList{field("teTrabalhoSexa"), field("teTrabalhado"), field("teParadoSexa"), field("teParado"),
                           field("teEnergizadoSexa"), field("teEnergizado"), field("teTDesligadoSexa"),
                           field("teTDesligado"), field("tePecas")}),
              (QStringList{"8:50", dec("8.833"), "1:40", dec("1.667"), "10:30", dec("10.500"), "6:30", dec("6.500"),
                           "12"}));
    // The first machine fills the fields; the status line names it.
    EXPECT_EQ(statusLines(), (QStringList{"Estado do Servo em:|07/03/2017  17:30:00 Desligado", " Total Pecas|12",
                                          "Endereco do Servo|1"}));
    EXPECT_EQ(w<QLineEdit>("Edit1")->palette().color(QPalette::Base), QColor(0x80, 0x80, 0x80));

    // Each figure's h:m over its 1/1000h, as the fields and the CSV below give them.
    auto *table = w<QTableWidget>("tbComparativo");
    // Collects the header captions and the first row's cells so both can be compared as a whole.
    QStringList captions, first;
    for (int c = 0; c < table->columnCount(); ++c) {
        captions << table->horizontalHeaderItem(c)->text();
        first << table->item(0, c)->text();
    }
    // Compares joined std::strings so a mismatch prints both full rows. 84.1 is 8.833 / 10.500
    // worked over energized.
    EXPECT_EQ(captions.join('|').toStdString(), QStringList({"Endereco", "Maquina", "Pecas", "Trabalhado\nh:m\n1/1000h", "Parado\nh:m\n1/1000h",
                                     "Energizado\nh:m\n1/1000h", "Desligado\nh:m\n1/1000h", "Trabalhado/\nEnergizado\n%",
                                     "Estado", "Ultimo\nevento", "Sem dados\nh:m\n1/1000h"})
                                                    .join('|')
                                                    .toStdString());
    EXPECT_EQ(first.join('|').toStdString(), QStringList({"1", "Prensa 1", "12", "8:50\n" + dec("8.833"), "1:40\n" + dec("1.667"),
                                  "10:30\n" + dec("10.500"), "6:30\n" + dec("6.500"), dec("84.1"), "Desligado",
                                  "07/03/2017\n17:30:00", "7:00\n" + dec("7.000")})
                                                 .join('|')
                                                 .toStdString());
    EXPECT_EQ(table->item(1, 0)->text(), "2");
    EXPECT_EQ(table->item(1, 1)->text(), "Prensa 2");
    // Unit 2's single on-span, 08:00 to 09:00, is 1:00, shown as 1.000 thousandths of an hour.
    EXPECT_EQ(table->item(1, 3)->text(), "1:00\n" + dec("1.000"));
    EXPECT_EQ(table->item(1, 8)->text(), "Parado");

    auto *tl = w<gui::TimelineView>("TimelineView");
    ASSERT_EQ(tl->lanes().size(), 2u);
    // Span 2 of lane 0 is unit 1's first working span, 07:10 to 12:00, which lasts 4:50.
    EXPECT_EQ(tl->toolTipAt(tl->spanRect(0, 2).center()),
              "Trabalhando\n07/03/2017 07:10:00 - 07/03/2017 12:00:00 (4:50)");
    // The legend drawn under the first lane tells the hours of the fields.
    QStringList legend;
    for (const LegendItem &item : timelineLegend(tl->lanes()[0]))
        legend << item.text;
    EXPECT_EQ(legend,
              (QStringList{"Trabalhado 8:50", "Parado 1:40", "Energizado 10:30", "Desligado 6:30", "sem dados 7:00"}));
    // Before the machine's first event nothing is known of it.
    EXPECT_EQ(field("teSemDadosSexa"), "7:00");

    // The CSV has a header, two rows and an empty piece after the final newline: four parts. Rows
    // end in "\r" and use ';' with comma decimals whatever the locale. Each figure is split into
    // an h:m column and a 1/1000h column.
    const QString path = tmp.filePath("tabela.csv");
    ASSERT_TRUE(tab->exportTable(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QByteArray("1;Prensa 1;12;8:50;8,833;1:40;1,667;10:30;10,500;6:30;6,500;84,1;Desligado;"
                                   "07/03/2017 17:30:00;7:00;7,000\r"));

    // A file that cannot be written says so.
    script->answers = {D::ok()};
    // The folder "nao" does not exist, so the write fails. The one scripted OK answers the box
    // that says so.
    EXPECT_FALSE(tab->exportTimeline(tmp.filePath("nao/existe.csv")));
    ASSERT_EQ(script->shown.size(), 1);
    EXPECT_TRUE(
        script->shown[0].startsWith(gui::kDialogTitle + "|Nao foi possivel gravar " + tmp.filePath("nao/existe.csv")));
}

// Checks the "until now" switch and the warnings: with no machine selected, Resultado gives W005
// and Button19 gives W047.
TEST_F(ResultTab, UntilNowSwitchAndMessages)
{
    start();
    setRange(QDate(2017, 3, 7), QDate(2017, 3, 7));
    press("btResultFaixa", {D::ok()});
    EXPECT_EQ(script->shown, QStringList{okBox(kW005)});
    script->shown.clear();
    press("Button19", {D::ok()});
    EXPECT_EQ(script->shown, QStringList{okBox("Selecione uma maquina e Entre com as datas. W047")});

    clickMachine(1);
    // Checking CheckBox3 ends the range at the station clock's current time, which Label20 shows.
    w<QCheckBox>("CheckBox3")->click();
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(w<QLabel>("Label20")->text(), "Ate " + host->station().clock.wallTime().toString("dd/MM/yyyy HH:mm:ss"));
    EXPECT_EQ(field("teTrabalhado"), dec("0.000"));

    press("btResultFaixa");
    // Pressing Resultado clears the switch again, and Label20 goes back to "Ate agora".
    EXPECT_FALSE(w<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_EQ(w<QLabel>("Label20")->text(), "Ate agora");
    // A machine never collected: nothing known, not switched off.
    EXPECT_EQ(field("teTDesligado"), dec("0.000"));
    // With no event ever stored, the whole 24 h day counts as no data rather than as off.
    EXPECT_EQ(field("teSemDados"), dec("24.000"));
}

TEST_F(ResultTab, DateFieldsAreTextsTheWalksValidate)
{
    start();
    clickMachine(1);
    auto *from = w<gui::DateField>("DtEditIni");
    from->clear();
    // An empty start date brings three boxes, W063, W065 and W061, in that order; each needs one
    // scripted OK.
    press("btResultFaixa", {D::ok(), D::ok(), D::ok()});
    EXPECT_EQ(script->shown, (QStringList{okBox(kW063), okBox(kW065), okBox(kW061)}));

    script->shown.clear();
    // 31/02/2017 is not a real date, so Button19 refuses it with E058.
    from->setText("31/02/2017");
    press("Button19", {D::ok()});
    EXPECT_EQ(script->shown, QStringList{okBox(kE058)});

    // The calendar writes the day it was clicked on.
    from->showCalendar();
    // The calendar opens on today's date, not on the field's empty text.
    EXPECT_EQ(from->calendar()->selectedDate(), QDate::currentDate());
    // A click writes the day as dd/MM/yyyy and hides the calendar.
    emit from->calendar()->clicked(QDate(2017, 3, 8));
    EXPECT_EQ(from->text(), "08/03/2017");
    EXPECT_FALSE(from->calendar()->isVisible());
}

} // namespace
} // namespace qm::test
