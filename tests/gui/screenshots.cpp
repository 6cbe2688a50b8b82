// Takes a picture of the main window for each tab, on a real display (Xvfb),
// so that captions and layout can be looked at:
//   xvfb-run -s "-screen 0 1024x640x24" gui_screenshots OUTDIR

#include "core/analytics/results.h"
#include "core/collect/collection.h"
#include "core/common/clock.h"
#include "core/device/clock_ops.h"
#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/settings/work_dir_setup.h"
#include "core/station.h"
#include "core/store/event_table.h"
#include "core/store/oee_rows.h"
#include "core/store/tables.h"
#include "gui/database_window.h"
#include "gui/date_field.h"
#include "gui/due_list_window.h"
#include "gui/main_window.h"
#include "gui/maintenance_window.h"
#include "gui/oee_window.h"
#include "gui/other_windows.h"
#include "gui/program.h"
#include "gui/shift_window.h"
#include "gui/station_host.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/switching_port.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace qm;

namespace {
// Lets the host finish queued work, then gives the window time to repaint. The first loop pumps
// events in 50 ms slices while the host reports busy, up to ms milliseconds. If the work outlasts
// that limit, it goes on to the second loop anyway.
void settle(gui::StationHost &host, int ms = 3000)
{
    QDeadlineTimer d(ms);
    while (host.busy() && !d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Always pumps another 300 ms, even when the host was idle from the start, so that layout and
    // paint events reach the screen before a grab.
    QDeadlineTimer paint(300);
    while (!paint.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    gui::installTranslations(app);
    // With no argument the pictures go to the current directory; mkpath creates any missing parent
    // folders and succeeds if the folder already exists.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // QTemporaryDir deletes its folder when main returns, so the work directory made below is
    // thrown away after each run.
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    // Without a work directory the station cannot start, so the program ends with status 1.
    if (!makeWorkDir(dados, &error))
        return 1;

    SystemClock clock;
    sim::SimNetwork network(4);
    network.prepareDemo();
    // The host and the window share this one port; the simulated bus behind it reads the same wall
    // clock the host uses.
    sim::SwitchingPort port(std::make_unique<sim::SimBus>(clock, network));
    gui::StationHost host(port, clock, WorkDir{dados});
    gui::MainWindow window(host, port);
    window.move(0, 0);
    window.show();
    // FormCreate runs after show, and settle waits for the host's start-up work before anything
    // else is queued.
    window.FormCreate();
    settle(host);

    // A clock read of unit 1 fills the status lines.
    host.run([](Station &s) {
        // The selection has to be built from the list before Button10Click, which acts on the
        // built selection and not on the list itself.
        s.machines.setSelected(1, true);
        s.machines.setCurrentItem(1);
        s.BuildSelection();
        Button10Click(s);
    });
    settle(host);

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // The results of the four units' collected days, with their timeline.
    host.run([](Station &s) {
        // All four simulated units are selected and collected; settle allows up to two minutes
        // because a collection of four units takes far longer than the default 3 s.
        for (int a = 1; a <= 4; ++a)
            s.machines.setSelected(a, true);
        s.machines.setCurrentItem(1);
        s.BuildSelection();
        Button3Click(s);
    });
    settle(host, 120000);
    // Tab 4 is the results tab, matching the file name saved below; the range starts three days
    // back so it covers the collected days.
    tabs->setCurrentIndex(4);
    if (auto *from = window.findChild<gui::DateField *>(kDtEditIni))
        from->setDate(QDate::currentDate().addDays(-3));
    if (auto *result = window.findChild<QPushButton *>(QStringLiteral("btResultFaixa")))
        result->click();
    settle(host, 10000);
    // Window id 0 grabs from the whole screen, starting at the top-left corner where the window
    // was moved. The 40 px added to width and height keep the frame and shadow inside the picture.
    window.screen()
        ->grabWindow(0, 0, 0, window.frameGeometry().width() + 40, window.frameGeometry().height() + 40)
        .save(QDir(out).filePath(QStringLiteral("tab4_ResultData_resultado.png")));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle(host);
        const QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.frameGeometry().width() + 40,
                                                         window.frameGeometry().height() + 40);
        // Each name joins the tab's index and its translated caption, for example "tab2_" plus the
        // caption of tab 2 and ".png".
        shot.save(QDir(out).filePath(QStringLiteral("tab%1_%2.png").arg(i).arg(tabs->tabText(i))));
    }
    // The scheduled-collection window.
    std::vector<gui::HiddenWindow *> others = gui::createOtherWindows(host, &window);
    settle(host);
    for (gui::HiddenWindow *w : others) {
        // Only the scheduled-collection window is shown here; the maintenance and due-list windows
        // are picked out later by their type.
        if (w->objectName() != QLatin1String("FColAut"))
            continue;
        w->move(0, 0);
        w->show();
        settle(host);
        w->grab().save(QDir(out).filePath(QStringLiteral("FColAut.png")));
        w->hide();
    }

    // The maintenance window on unit 1 and the due list, from a few planned items.
    QString reportText;
    // The lambda fills run, stored and reportText by reference; they are read only after the
    // following settle.
    DueListRun run;
    QVector<DueItem> stored;
    host.run([&](Station &s) {
        MaintenanceTables t(s.db);
        // Units 1 and 2 are enrolled under their machine names and given total running hours, so
        // the items below have a count to measure against.
        const std::pair<int, double> units[] = {{1, 1650.257}, {2, 320.5}};
        for (const auto &[a, tot] : units) {
            t.enroll(a, s.machines.name(a));
            auto u = *t.unit(a);
            u.TotOn = tot;
            t.saveTotals(u);
        }
        // Three items on unit 1 and two on unit 2, each with its own interval and starting figure,
        // so the due list shows a mix of states.
        t.addItem({0, 1, QStringLiteral("Troca de oleo"), 500, 1200.5, std::nullopt});
        t.addItem({0, 1, QStringLiteral("Filtro de ar"), 250, 1400.26, std::nullopt});
        t.addItem({0, 1, QStringLiteral("Correia"), 1000, 600, std::nullopt});
        t.addItem({0, 2, QStringLiteral("Lubrificacao"), 100, 200, std::nullopt});
        t.addItem({0, 2, QStringLiteral("Revisao geral"), 2000, 0, std::nullopt});
        // Only unit 1's remaining figures are recomputed before the due-list update runs. The
        // update's callback returns true for every unit it is given.
        RecomputeRemaining(s, 1);
        run = btAtualizaManClick(s, [](Station &, uint8_t) { return true; });
        readDueList(s, stored);
        // If no report is made, the text stays empty and the print preview at the end shows a
        // blank page.
        reportText = reportHtml(s, QDateTime::currentDateTime()).value_or(QString());
    });
    settle(host);
    for (gui::HiddenWindow *w : others) {
        // qobject_cast yields null for every other window type, so each window is matched by at
        // most one of the two branches.
        if (auto *m = qobject_cast<gui::MaintenanceWindow *>(w)) {
            m->openOn(1);
            m->move(0, 0);
            settle(host);
            m->grab().save(QDir(out).filePath(QStringLiteral("FrmManut.png")));
            m->hide();
        }
        if (auto *d = qobject_cast<gui::DueListWindow *>(w)) {
            d->showRun(run, stored);
            d->move(0, 0);
            settle(host);
            d->grab().save(QDir(out).filePath(QStringLiteral("frmSinal.png")));
            d->hide();
        }
    }
    // The event table window on a few rows of each kind.
    host.run([](Station &s) {
        // If the event database cannot be opened, no rows are written and the event window shows
        // whatever the table already holds.
        if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
            return;
        std::vector<EventRow> rows;
        for (int i = 0; i < 40; ++i) {
            EventRow r;
            // Every fifth row belongs to unit 3 and the rest to unit 1. For example, i = 4, 9, …,
            // 39 gives 8 of the 40 rows at unit 3.
            r.Endereco = QString::number(i % 5 == 4 ? 3 : 1);
            r.NomeServo = s.machines.name(r.Endereco.toInt());
            r.DataLin = QStringLiteral("07/03/2017");
            // The kind cycles through the first four EventKind values in turn.
            r.kind = EventKind(i % 4);
            // Minutes are padded to two digits, so i = 7 gives "10:07:00" and the rows run from
            // 10:00 to 10:39.
            r.time = QStringLiteral("10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
            rows.push_back(r);
        }
        s.events.commit(rows, std::nullopt);
    });
    settle(host);
    if (gui::DatabaseWindow *d = gui::databaseWindow()) {
        d->move(0, 0);
        d->show();
        settle(host);
        d->grab().save(QDir(out).filePath(QStringLiteral("FDataBase.png")));
        d->hide();
    }
    // The production figures over the collected days: two shifts every day,
    // ideal cycles for two machines, a stop given a reason.
    host.run([](Station &s) {
        if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
            return;
        OeeTables t(s.events.database());
        // Morning shift 06:00–14:00 with a 10:00–10:15 break, afternoon shift 14:00–22:00 with
        // none, both on days "1-7"; one day off ten days ahead.
        oee::ShiftCalendar c;
        QString why;
        c.shifts.push_back(*oee::makeShift(QStringLiteral("Manha"), QStringLiteral("06:00"), QStringLiteral("14:00"),
                                           QStringLiteral("1-7"), QStringLiteral("10:00-10:15"), &why));
        c.shifts.push_back(*oee::makeShift(QStringLiteral("Tarde"), QStringLiteral("14:00"), QStringLiteral("22:00"),
                                           QStringLiteral("1-7"), QString(), &why));
        c.daysOff.insert(QDate::currentDate().addDays(10));
        // The checks stop at the first failure, and a failure is only reported; the screenshots
        // still follow.
        if (!t.saveCalendar(c) || !t.setIdealCycle(1, 12.5) || !t.setIdealCycle(2, 30))
            qWarning("OEE: %s", qPrintable(t.lastError()));
    });
    settle(host);
    // Each window is opened through its own button on the main window; if the button is not found,
    // that window's picture is skipped.
    if (auto *b = window.findChild<QPushButton *>(QStringLiteral("btTurnos"))) {
        b->click();
        settle(host);
        if (gui::ShiftCalendarWindow *w = window.shiftWindow()) {
            w->move(0, 0);
            settle(host);
            w->grab().save(QDir(out).filePath(QStringLiteral("frmTurnos.png")));
            w->hide();
        }
    }
    if (auto *b = window.findChild<QPushButton *>(QStringLiteral("btOee"))) {
        b->click();
        settle(host);
        if (gui::OeeWindow *w = window.oeeWindow()) {
            w->move(0, 0);
            // The range runs from seven to four days ago, inside the days collected earlier, so
            // stops are found.
            w->setRange(QDate::currentDate().addDays(-7), QDate::currentDate().addDays(-4));
            w->btCalculaOeeClick();
            settle(host, 10000);
            // Reasons for some of the stops, so the Pareto has bars.
            const std::vector<oee::Stop> stops = w->stops();
            host.run([stops](Station &s) {
                OeeTables t(s.events.database());
                const QString reasons[] = {QStringLiteral("Setup"),     QStringLiteral("Falta de material"),
                                           QStringLiteral("Setup"),     QStringLiteral("Manutencao"),
                                           QStringLiteral("Qualidade"), QStringLiteral("Setup")};
                // The first 60 stops are looked at, and positions 0–5 of every ten get a reason
                // while 6–9 are left without one. For example, stops 10–15 get Setup, Falta de
                // material, Setup, Manutencao, Qualidade, Setup, and stops 16–19 get none. i % 10
                // therefore never indexes past the six reasons.
                for (size_t i = 0; i < stops.size() && i < 60; ++i)
                    if (i % 10 < 6)
                        t.setStopReason({stops[i].address, stops[i].start, stops[i].end, reasons[i % 10],
                                         QStringLiteral("demo"), QDateTime::currentDateTimeUtc()});
            });
            // The calculation runs again so the figures include the reasons just saved.
            w->btCalculaOeeClick();
            settle(host, 10000);
            auto *pages = w->findChild<QTabWidget *>(QStringLiteral("pcOee"));
            // One picture per page of the OEE tabs, named frmOee_0.png, frmOee_1.png and so on.
            for (int i = 0; pages && i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                settle(host);
                w->grab().save(QDir(out).filePath(QStringLiteral("frmOee_%1.png").arg(i)));
            }
            w->hide();
        }
    }
    // A second line's machines in the same database: the line selector shows,
    // and the window shows that line once it is chosen.
    host.run([](Station &s) {
        // A separate connection to the station's own database file writes machines under the line
        // "Linha 2" without changing the station's own line.
        Database other;
        if (!other.open(s.db.path()))
            return;
        other.setLine(QStringLiteral("Linha 2"));
        MachineTable t(other);
        if (!t.put(1, QStringLiteral("Injetora 1")) || !t.put(2, QStringLiteral("Injetora 2")))
            qWarning("linhas.png: %s", qPrintable(t.lastError()));
    });
    // Tells the window to re-read the database, so that the line selector learns of the second
    // line.
    window.databaseChanged();
    settle(host);
    if (auto *lines = window.findChild<QComboBox *>(QStringLiteral("cbLinha"))) {
        const int at = lines->findText(QStringLiteral("Linha 2"));
        lines->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice; the signal
        // is emitted by hand so the window switches lines.
        emit lines->activated(at);
        tabs->setCurrentIndex(4);
        settle(host);
        window.screen()
            ->grabWindow(0, 0, 0, window.frameGeometry().width() + 40, window.frameGeometry().height() + 40)
            .save(QDir(out).filePath(QStringLiteral("linhas.png")));
    }
    // The report's print preview.
    QTextDocument doc;
    doc.setHtml(reportText);
    // The preview calls paintRequested each time it renders, and the lambda prints the report
    // document onto the A4 page; doc outlives the preview.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&doc](QPrinter *p) { doc.print(p); });
    preview.resize(800, 600);
    preview.move(0, 0);
    preview.show();
    settle(host);
    preview.grab().save(QDir(out).filePath(QStringLiteral("frReport1.png")));
    preview.close();
    // Deletes the windows from createOtherWindows before the main window closes.
    for (gui::HiddenWindow *w : others)
        delete w;
    window.close();
    return 0;
}
