/*
 * Shows OEE figures for a date range: a row of date, shift and grouping choices, three tabs
 * (per-shift figures with reject entry, stops with reasons plus a Pareto table and bar chart, and
 * ideal cycle times per machine) and a status line. Work touching the database runs on the station
 * thread through host_.run and returns a step that updates widgets on the GUI thread. load() reads
 * shift names, reasons, the minimum stop and cycles; btCalculaOeeClick() computes rows_ and
 * stops_, which showFigures and showStops turn into tables, so regrouping needs no new reading.
 * Each write goes through writeThenCompute, which on success reloads the choices and computes
 * again.
 */
#include "gui/oee_window.h"

#include "core/analytics/result_csv.h"
#include "core/station.h"
#include "core/store/oee_rows.h"
#include "gui/date_field.h"
#include "gui/dialogs.h"
#include "gui/file_dialog.h"
#include "gui/result_data_tab.h"
#include "gui/station_host.h"
#include "gui/stop_reasons_dialog.h"
#include "gui/tab_widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// Text in any other layout parses to an invalid QDate, which btCalculaOeeClick refuses and
// btRefugosClick passes on as it is.
const QString kOeeDateFormat = QStringLiteral("dd/MM/yyyy");

// The line's production tables, opened on the station thread; nothing, with `error`, when the file will not open.
std::unique_ptr<OeeTables> figureTables(Station &s, QString *error)
{
    // The event database is opened on each call, at the path derived from the configured database
    // path and the station directory; on failure the caller's error, which must not be null, gets
    // the reason from lastError().
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        *error = QStringLiteral("Nao foi possivel abrir o banco de dados: ") + s.events.lastError();
        return nullptr;
    }
    return std::make_unique<OeeTables>(s.events.database());
}

// The machines of the line shown that have a name, by address.
std::vector<oee::Machine> namedMachines(const Station &s)
{
    std::vector<oee::Machine> out;
    // Addresses start at 1, so address 0 is never listed; a count of 4 checks addresses 1 to 3. A
    // name of only blanks counts as no name.
    for (int a = 1; a < s.machines.count(); ++a)
        if (!s.machines.name(a).trimmed().isEmpty())
            out.push_back({a, s.machines.name(a)});
    return out;
}

// A table's header and cells as they are, nothing edited.
void fillTable(QTableWidget *w, const oee::Table &t)
{
    // Columns come from the header, while each row fills only as many cells as it has, so a short
    // row leaves its last cells empty.
    w->clear();
    w->setColumnCount(int(t.header.size()));
    w->setHorizontalHeaderLabels(t.header);
    w->setRowCount(int(t.rows.size()));
    for (int r = 0; r < int(t.rows.size()); ++r)
        for (int c = 0; c < int(t.rows[size_t(r)].size()); ++c)
            w->setItem(r, c, new QTableWidgetItem(t.rows[size_t(r)][c]));
}

QTableWidget *figureTable(const char *name)
{
    auto *t = named(new QTableWidget, name);
    // Read-only, single whole-row selection: currentRow() names the row that btRefugosClick and
    // btMotivoParadaClick act on.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return t;
}

// Who entered a figure: the user logged in to the PC (USERNAME on Windows).
QString operatorName()
{
    // USER first, USERNAME as its fallback, empty when neither is set.
    return qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
}

} // namespace

// ---- chart ------------------------------------------------------------------

ParetoChart::ParetoChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("grPareto"));
    setMinimumSize(260, 160);
}

void ParetoChart::setTable(const oee::Table &t)
{
    // Column 0 gives the reason and column 2 the time text, while the bar length comes from
    // figures[i].stopped, so figures needs an entry for every row.
    reasons_.clear();
    times_.clear();
    seconds_.clear();
    for (size_t i = 0; i < t.rows.size(); ++i) {
        reasons_ << t.rows[i].value(0);
        times_ << t.rows[i].value(2);
        seconds_.push_back(t.figures[i].stopped);
    }
    update();
}

void ParetoChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = p.fontMetrics();
    // With no reasons only "Nenhuma parada" is drawn; this also keeps max_element off an empty
    // seconds_.
    if (reasons_.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Nenhuma parada"));
        return;
    }
    int labelWidth = 0, timeWidth = 0;
    for (int i = 0; i < reasons_.size(); ++i) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(reasons_[i]));
        timeWidth = std::max(timeWidth, fm.horizontalAdvance(times_[i]));
    }
    const int margin = 6;
    // The label column is capped at a third of the width, and longer reasons are elided below.
    labelWidth = std::min(labelWidth, width() / 3);
    // Bars scale against the longest stop; the floor of 1 keeps the division off zero when every
    // stop is 0 s.
    const qint64 largest = std::max<qint64>(1, *std::max_element(seconds_.begin(), seconds_.end()));
    // The width left for bars after labels, times and four margins, never below 10 px.
    const int barRoom = std::max(10, width() - labelWidth - timeWidth - 4 * margin);
    // The share of height per row, capped at 36, but never less than a text line plus 4. With a
    // height of 200 and 5 reasons, (200 - 12) / 5 = 37 gives 36; with 20 reasons, 9 gives way to
    // the text height, so rows can run past the bottom.
    const int rowHeight = std::max(fm.height() + 4, std::min(36, (height() - 2 * margin) / int(reasons_.size())));
    for (int i = 0; i < reasons_.size(); ++i) {
        const int y = margin + i * rowHeight;
        const QRect labelRect(margin, y, labelWidth, rowHeight);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(reasons_[i], Qt::ElideRight, labelWidth));
        // With barRoom 300, a 120 s stop and a largest of 480 s the bar is 75 px; a 0 s stop is
        // still drawn 1 px wide.
        const int w = int(double(barRoom) * double(seconds_[size_t(i)]) / double(largest));
        const QRect bar(2 * margin + labelWidth, y + 2, std::max(1, w), rowHeight - 4);
        // The row without a reason is grey, every other reason red.
        p.fillRect(bar, reasons_[i] == oee::kNoReason ? QColor(0x9e, 0x9e, 0x9e) : QColor(0xc6, 0x28, 0x28));
        p.drawText(QRect(bar.right() + margin, y, timeWidth + margin, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   times_[i]);
    }
}

// ---- window -----------------------------------------------------------------

struct OeeWindow::Choices {
    // The choices read by load() on the station thread and copied into its GUI step; minStopSecs
    // keeps the default unless the read succeeds, and cycles maps a machine address to seconds per
    // piece.
    QStringList shifts;
    QStringList reasons;
    int minStopSecs = kDefaultMinStopSecs;
    std::vector<oee::Machine> machines;
    std::map<int, double> cycles;
};

OeeWindow::OeeWindow(StationHost &host, QWidget *parent) : QWidget(parent, Qt::Window), host_(host)
{
    setObjectName(QStringLiteral("frmOee"));
    setWindowTitle(kOeeTitle);

    // Both dates start on today.
    from_ = new DateField(QDate::currentDate());
    to_ = new DateField(QDate::currentDate());
    from_->setObjectName(QStringLiteral("DtOeeIni"));
    to_->setObjectName(QStringLiteral("DtOeeFim"));
    shift_ = named(new QComboBox, "cbTurnoOee");
    // The first shift item carries an empty string, which requests every shift; showChoices keeps
    // it first.
    shift_->addItem(kAllShifts, QString());
    period_ = named(new QComboBox, "cbPeriodoOee");
    // Each period item stores its oee::Period as an int and each scope item whether figures are
    // per machine; grouping() reads both back.
    period_->addItem(QStringLiteral("Por turno"), int(oee::Period::Shift));
    period_->addItem(QStringLiteral("Por dia"), int(oee::Period::Day));
    period_->addItem(QStringLiteral("Periodo"), int(oee::Period::Range));
    scope_ = named(new QComboBox, "cbGrupoOee");
    scope_->addItem(QStringLiteral("Por maquina"), true);
    scope_->addItem(QStringLiteral("Total da linha"), false);
    auto *compute = button("btCalculaOee", QStringLiteral("Calcular"));
    auto *exportCsv = button("btExportaOee", QStringLiteral("Exportar CSV"));
    auto *top = new QGridLayout;
    top->addWidget(label(QStringLiteral("Data Inicial")), 0, 0);
    top->addWidget(label(QStringLiteral("Data Final")), 0, 1);
    top->addWidget(label(QStringLiteral("Turno")), 0, 2);
    top->addWidget(label(QStringLiteral("Agrupar")), 0, 3);
    top->addWidget(from_, 1, 0);
    top->addWidget(to_, 1, 1);
    top->addWidget(shift_, 1, 2);
    top->addWidget(period_, 1, 3);
    top->addWidget(scope_, 1, 4);
    top->addWidget(compute, 1, 5);
    top->addWidget(exportCsv, 1, 6);
    top->setColumnStretch(7, 1);

    // The figures, and the rejects of the selected machine's shift.
    table_ = figureTable("gdOee");
    rejects_ = field("edRefugos");
    rejects_->setToolTip(QStringLiteral("Pecas refugadas no turno (vazio retira o que foi informado)"));
    auto *saveRejects = button("btRefugos", QStringLiteral("Gravar refugos"));
    auto *rejectRow = new QHBoxLayout;
    rejectRow->addWidget(label(QStringLiteral("Refugos da maquina no turno selecionado:")));
    rejectRow->addWidget(rejects_);
    rejectRow->addWidget(saveRejects);
    rejectRow->addStretch(1);
    auto *figures = new QWidget;
    auto *fl = new QVBoxLayout(figures);
    fl->addWidget(table_, 1);
    fl->addLayout(rejectRow);

    // The stops, their reasons and the Pareto.
    stopsTable_ = figureTable("gdParadas");
    reason_ = named(new QComboBox, "cbMotivo");
    auto *giveReason = button("btMotivoParada", QStringLiteral("Informar motivo"));
    auto *editReasons = button("btMotivos", QStringLiteral("Motivos e parada minima..."));
    auto *reasonRow = new QHBoxLayout;
    reasonRow->addWidget(label(QStringLiteral("Motivo da parada selecionada:")));
    reasonRow->addWidget(reason_);
    reasonRow->addWidget(giveReason);
    reasonRow->addStretch(1);
    reasonRow->addWidget(editReasons);
    pareto_ = figureTable("gdPareto");
    // The Pareto grid takes no selection; only rows of the stops grid are acted on.
    pareto_->setSelectionMode(QAbstractItemView::NoSelection);
    chart_ = new ParetoChart;
    auto *paretoRow = new QSplitter;
    paretoRow->addWidget(pareto_);
    paretoRow->addWidget(chart_);
    paretoRow->setSizes({560, 560});
    auto *stopsPage = new QWidget;
    auto *sl = new QVBoxLayout(stopsPage);
    auto *stopsSplit = new QSplitter(Qt::Vertical);
    auto *stopsTop = new QWidget;
    auto *stl = new QVBoxLayout(stopsTop);
    stl->setContentsMargins(0, 0, 0, 0);
    stl->addWidget(stopsTable_, 1);
    stl->addLayout(reasonRow);
    stopsSplit->addWidget(stopsTop);
    stopsSplit->addWidget(paretoRow);
    sl->addWidget(stopsSplit, 1);

    // The machines' ideal cycle times.
    cycles_ = named(new QTableWidget(0, 3), "gdCiclos");
    cycles_->setHorizontalHeaderLabels(
        {QStringLiteral("Endereco"), QStringLiteral("Maquina"), QStringLiteral("Ciclo ideal (s/peca)")});
    cycles_->verticalHeader()->setVisible(false);
    cycles_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    cycles_->setToolTip(QStringLiteral("Segundos por peca, ate 3 decimais (vazio: sem ciclo ideal)"));
    auto *saveCycles = button("btSalvaCiclos", QStringLiteral("Gravar ciclos"));
    auto *cyclesPage = new QWidget;
    auto *cl = new QVBoxLayout(cyclesPage);
    cl->addWidget(cycles_, 1);
    cl->addWidget(saveCycles, 0, Qt::AlignLeft);

    auto *tabs = named(new QTabWidget, "pcOee");
    tabs->addTab(figures, QStringLiteral("OEE"));
    tabs->addTab(stopsPage, QStringLiteral("Paradas e Pareto"));
    tabs->addTab(cyclesPage, QStringLiteral("Ciclo ideal"));
    status_ = label(QString(), "lbOee");
    status_->setWordWrap(true);

    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(tabs, 1);
    l->addWidget(status_);
    resize(1180, 600);

    connect(compute, &QPushButton::clicked, this, &OeeWindow::btCalculaOeeClick);
    connect(exportCsv, &QPushButton::clicked, this, &OeeWindow::btExportaOeeClick);
    connect(saveRejects, &QPushButton::clicked, this, &OeeWindow::btRefugosClick);
    connect(giveReason, &QPushButton::clicked, this, &OeeWindow::btMotivoParadaClick);
    connect(editReasons, &QPushButton::clicked, this, &OeeWindow::btMotivosClick);
    connect(saveCycles, &QPushButton::clicked, this, &OeeWindow::btSalvaCiclosClick);
    // Another grouping of the same rows needs no reading.
    connect(period_, &QComboBox::currentIndexChanged, this, &OeeWindow::showFigures);
    connect(scope_, &QComboBox::currentIndexChanged, this, &OeeWindow::showFigures);
    // Another line drops the computed rows and stops and empties the grids; choices are read again
    // here only while visible, because showEvent reads them on showing.
    connect(&host_, &StationHost::lineShown, this, [this] {
        rows_.clear();
        stops_.clear();
        showFigures();
        showStops();
        if (isVisible())
            load();
    });
}

void OeeWindow::setRange(const QDate &from, const QDate &to)
{
    from_->setDate(from);
    to_->setDate(to);
}

oee::Grouping OeeWindow::grouping() const
{
    return {oee::Period(period_->currentData().toInt()), scope_->currentData().toBool()};
}

void OeeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every showing reads the choices again.
    load();
}

void OeeWindow::load()
{
    // Each read runs only after the one before it succeeded (calendar, reasons, minimum stop,
    // cycles), and any failure gives one message with lastError(); a failed open keeps the message
    // from figureTables. On an error nothing is shown and loaded() is not emitted.
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        QString error;
        Choices c;
        c.machines = namedMachines(s);
        if (auto tables = figureTables(s, &error)) {
            const auto calendar = tables->calendar();
            const auto reasons = calendar ? tables->reasonList() : std::nullopt;
            const auto minStop = reasons ? tables->minStopSecs() : std::nullopt;
            const auto cycles = minStop ? tables->idealCycles() : std::nullopt;
            if (!cycles) {
                error = QStringLiteral("Nao foi possivel ler os turnos e motivos: ") + tables->lastError();
            } else {
                for (const oee::Shift &sh : calendar->shifts)
                    c.shifts << sh.name;
                c.reasons = *reasons;
                c.minStopSecs = *minStop;
                c.cycles = *cycles;
            }
        }
        return [this, c, error] {
            if (!error.isEmpty()) {
                host_.dialogs().message(error);
                return;
            }
            showChoices(c);
            emit loaded();
        };
    });
}

void OeeWindow::showChoices(const Choices &c)
{
    // The chosen shift is remembered across the refill; findData gives -1 when it no longer
    // exists, and max falls back to index 0, every shift.
    const QString shift = shift_->currentData().toString();
    shift_->clear();
    shift_->addItem(kAllShifts, QString());
    for (const QString &name : c.shifts)
        shift_->addItem(name, name);
    shift_->setCurrentIndex(std::max(0, shift_->findData(shift)));

    // Kept for StopReasonsDialog in btMotivosClick.
    reasons_ = c.reasons;
    minStopSecs_ = c.minStopSecs;
    reason_->clear();
    for (const QString &r : c.reasons)
        reason_->addItem(r, r);
    // The last reason item carries an empty string, which btMotivoParadaClick writes as the stop's
    // reason.
    reason_->addItem(kTakeReasonBack, QString());

    cycles_->setRowCount(int(c.machines.size()));
    for (int r = 0; r < int(c.machines.size()); ++r) {
        const oee::Machine &m = c.machines[size_t(r)];
        auto *address = new QTableWidgetItem(QString::number(m.address));
        auto *name = new QTableWidgetItem(m.name);
        for (QTableWidgetItem *i : {address, name})
            i->setFlags(i->flags() & ~Qt::ItemIsEditable);
        // A machine without a stored cycle gets an empty cell, which btSalvaCiclosClick reads as
        // no value.
        const auto cycle = c.cycles.find(m.address);
        cycles_->setItem(r, 0, address);
        cycles_->setItem(r, 1, name);
        cycles_->setItem(r, 2,
                         new QTableWidgetItem(cycle == c.cycles.end() ? QString() : oee::cycleText(cycle->second)));
    }
}

void OeeWindow::btCalculaOeeClick()
{
    const QDate from = QDate::fromString(from_->text().trimmed(), kOeeDateFormat);
    const QDate to = QDate::fromString(to_->text().trimmed(), kOeeDateFormat);
    // Equal dates pass; an unparsed date or a start after the end stops before anything runs.
    if (!from.isValid() || !to.isValid() || from > to) {
        host_.dialogs().message(QStringLiteral("Periodo invalido: %1 a %2").arg(from_->text(), to_->text()));
        return;
    }
    // An empty string here requests every shift.
    const QString shift = shift_->currentData().toString();
    status_->setText(QStringLiteral("Calculando..."));
    host_.run(this, [this, from, to, shift](Station &s) -> StationHost::GuiStep {
        QString error;
        std::optional<std::vector<oee::Row>> rows;
        std::optional<std::vector<oee::Stop>> stops;
        if (auto tables = figureTables(s, &error)) {
            const oee::Request r{from, to, namedMachines(s), s.clock.wallTime(), shift,
                                 oee::collectionsResetCounters(s.dir)};
            const auto minStop = tables->minStopSecs();
            // Stops are computed only after the minimum stop was read and the rows succeeded, so
            // stops holds a value only when rows does; the GUI step tests stops alone for that
            // reason.
            if (!minStop)
                error = tables->lastError();
            else if ((rows = oee::computeRows(s.events.database(), r, &error)))
                stops = oee::computeStops(s.events.database(), r, *minStop, &error);
        }
        return [this, rows, stops, error] {
            if (!stops) {
                status_->clear();
                host_.dialogs().message(QStringLiteral("Nao foi possivel calcular o OEE: ") + error);
                return;
            }
            // Both are replaced only on full success, so a failed computation leaves the previous
            // figures on screen.
            rows_ = *rows;
            stops_ = *stops;
            showFigures();
            showStops();
            emit computed();
        };
    });
}

void OeeWindow::showFigures()
{
    const oee::Table t = oee::oeeTable(rows_, grouping());
    fillTable(table_, t);
    // The count is of table rows after grouping, not of rows_.
    status_->setText(rows_.empty() ? QStringLiteral("Nenhum turno no periodo")
                                   : QStringLiteral("%1 linha(s) da tabela").arg(t.rows.size()));
}

void OeeWindow::showStops()
{
    fillTable(stopsTable_, oee::stopsTable(stops_));
    const oee::Table p = oee::paretoTable(oee::pareto(stops_));
    fillTable(pareto_, p);
    chart_->setTable(p);
}

void OeeWindow::btExportaOeeClick()
{
    // A set csvPath_ skips the dialog; an empty path, as from a cancelled dialog, writes nothing.
    const QString path = csvPath_.isEmpty() ? askSaveFileName(this, kExportTitle, QStringLiteral("oee.csv"),
                                                              QStringLiteral("CSV (*.csv)"))
                                            : csvPath_;
    if (path.isEmpty())
        return;
    QString error;
    // Writes on the GUI thread the rows_ as they stand, in the current grouping, with a byte order
    // mark.
    if (!writeCsvFile(path, oee::tableCsv(oee::oeeTable(rows_, grouping()), CsvBom::With), &error)) {
        host_.dialogs().message(QStringLiteral("Nao foi possivel gravar %1: %2").arg(path, error));
        return;
    }
    status_->setText(QStringLiteral("CSV gravado: ") + path);
}

// write gets the open tables and the station's wall time in UTC; a false return builds the message
// from what and lastError(). On success the choices are read again and btCalculaOeeClick runs
// again, reading the date fields anew, so an invalid range there shows its own message.
void OeeWindow::writeThenCompute(const QString &what, std::function<bool(OeeTables &, const QDateTime &)> write)
{
    host_.run(this, [this, what, write](Station &s) -> StationHost::GuiStep {
        QString error;
        if (auto tables = figureTables(s, &error); tables && !write(*tables, s.clock.wallTime().toUTC()))
            error = QStringLiteral("Nao foi possivel gravar %1: %2").arg(what, tables->lastError());
        return [this, error] {
            if (!error.isEmpty()) {
                host_.dialogs().message(error);
                return;
            }
            load();
            btCalculaOeeClick();
        };
    });
}

void OeeWindow::btRefugosClick()
{
    const oee::Grouping g = grouping();
    const int row = table_->currentRow();
    // Rejects need per-shift, per-machine grouping and a selected row, because the lookup below
    // reads the Endereco, Data and Turno cells of that row.
    if (g.period != oee::Period::Shift || !g.perMachine || row < 0) {
        host_.dialogs().message(kRejectsNeedShiftRow);
        return;
    }
    auto cell = [&](const QString &column) {
        // Column positions come from the header of an empty table in the same grouping, which
        // showFigures also used for table_; a missing column gives -1, a null item and empty text.
        const int c = oee::oeeTable({}, g).header.indexOf(column);
        const QTableWidgetItem *i = table_->item(row, c);
        return i ? i->text() : QString();
    };
    const int address = cell(QStringLiteral("Endereco")).toInt();
    const QDate day = QDate::fromString(cell(QStringLiteral("Data")), kOeeDateFormat);
    const QString shift = cell(QStringLiteral("Turno"));
    const QString text = rejects_->text().trimmed();
    std::optional<qint64> rejects;
    // Empty text leaves rejects unset, which the tooltip describes as taking back what was
    // entered; "12" gives 12, while "-3" or "x" is refused.
    if (!text.isEmpty()) {
        bool ok = false;
        rejects = text.toLongLong(&ok);
        if (!ok || *rejects < 0) {
            host_.dialogs().message(QStringLiteral("Refugos invalidos: ") + text);
            return;
        }
    }
    const QString user = operatorName();
    writeThenCompute(QStringLiteral("os refugos"),
                     [address, day, shift, rejects, user](OeeTables &t, const QDateTime &nowUtc) {
                         return t.setRejects(address, day, shift, rejects, user, nowUtc);
                     });
}

void OeeWindow::btMotivoParadaClick()
{
    const int row = stopsTable_->currentRow();
    // The row indexes stops_ directly, so it is checked against its size as well.
    if (row < 0 || row >= int(stops_.size())) {
        host_.dialogs().message(kSelectStop);
        return;
    }
    const oee::Stop &stop = stops_[size_t(row)];
    // whenUtc stays empty here and is set inside the write with the station's UTC time; mutable
    // lets the lambda change its copy.
    StopReasonRow r{stop.address, stop.start, stop.end, reason_->currentData().toString(), operatorName(), {}};
    writeThenCompute(QStringLiteral("o motivo da parada"), [r](OeeTables &t, const QDateTime &nowUtc) mutable {
        r.whenUtc = nowUtc;
        return t.setStopReason(r);
    });
}

void OeeWindow::btMotivosClick()
{
    StopReasonsDialog d(reasons_, minStopSecs_, this);
    // A cancelled dialog writes nothing; the minimum stop is saved only when the reason list was.
    if (d.exec() != QDialog::Accepted)
        return;
    const QStringList reasons = d.reasons();
    const int secs = d.minStopSecs();
    writeThenCompute(QStringLiteral("os motivos"), [reasons, secs](OeeTables &t, const QDateTime &) {
        return t.saveReasonList(reasons) && t.saveMinStopSecs(secs);
    });
}

void OeeWindow::btSalvaCiclosClick()
{
    std::vector<std::pair<int, std::optional<double>>> cycles;
    for (int r = 0; r < cycles_->rowCount(); ++r) {
        // A missing cell counts as empty and passes no value; any text parseCycle refuses stops
        // the whole save, with the machine's name and the text, before anything is written.
        const QString text = cycles_->item(r, 2) ? cycles_->item(r, 2)->text().trimmed() : QString();
        std::optional<double> v;
        if (!text.isEmpty() && !(v = oee::parseCycle(text))) {
            host_.dialogs().message(kInvalidCycle.arg(cycles_->item(r, 1)->text(), text));
            return;
        }
        cycles.push_back({cycles_->item(r, 0)->text().toInt(), v});
    }
    writeThenCompute(QStringLiteral("os ciclos ideais"), [cycles](OeeTables &t, const QDateTime &) {
        // Stops at the first address that fails, leaving the addresses already written as they
        // are.
        for (const auto &[address, v] : cycles)
            if (!t.setIdealCycle(address, v))
                return false;
        return true;
    });
}

} // namespace qm::gui
