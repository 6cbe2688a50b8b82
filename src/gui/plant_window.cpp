/*
 * Builds the "Todas as linhas" window: a results tab and two refresh pages, one for faults and one
 * for due maintenance. Every read goes through readThenShow. The read function runs on the station
 * and gives rows plus an error text; the show step then either fills a table or shows the error as
 * a message. Showing the window refreshes both pages, while results wait for "Resultado". Export
 * writes rows_ from the last result and is enabled only when that result had rows.
 */
#include "gui/plant_window.h"

#include "core/analytics/result_csv.h"
#include "core/settings/line_choice.h"
#include "core/station.h"
#include "gui/date_field.h"
#include "gui/dialogs.h"
#include "gui/file_dialog.h"
#include "gui/maintenance_window.h"
#include "gui/result_data_tab.h"
#include "gui/station_host.h"
#include "gui/tab_widgets.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// The line's name in a cell: the unnamed line as the line selector names it.
QTableWidgetItem *lineItem(const QString &line)
{
    return new QTableWidgetItem(line.isEmpty() ? kUnnamedLine : line);
}

// Reads on the station, then shows what was read on the GUI thread, or says
// why it could not be read.
template <typename Read, typename Show> void readThenShow(StationHost &host, QObject *context, Read read, Show show)
{
    // The step captures host by reference, so the host must outlive the queued work; read and show
    // are copied into it.
    host.run(context, [&host, read, show](Station &s) -> StationHost::GuiStep {
        QString error;
        // read reports failure by returning an empty value and filling error; an empty value makes
        // the step show the error instead of calling show.
        auto rows = read(s, &error);
        // Mutable so that show can take the rows by move.
        return [&host, rows = std::move(rows), error, show]() mutable {
            if (!rows) {
                host.dialogs().message(error);
                return;
            }
            show(std::move(*rows));
        };
    });
}

} // namespace

PlantWindow::PlantWindow(StationHost &host, QWidget *parent) : QWidget(parent, Qt::Window), host_(host)
{
    setObjectName(QStringLiteral("FrmLinhas"));
    setWindowTitle(kPlantTitle);
    from_ = new DateField(QDate::currentDate());
    to_ = new DateField(QDate::currentDate());
    from_->setObjectName(QStringLiteral("DtLinhasIni"));
    to_->setObjectName(QStringLiteral("DtLinhasFim"));
    auto *result = button("btResultadoLinhas", QStringLiteral("Resultado"));
    export_ = button("btExportaLinhas", QStringLiteral("Exportar Tabela CSV"));
    // Export stays disabled until a result with at least one row is shown.
    export_->setEnabled(false);
    auto *g = new QGridLayout;
    g->addWidget(label(QStringLiteral("Data Inicial")), 0, 0);
    g->addWidget(label(QStringLiteral("Data Final")), 0, 1);
    g->addWidget(from_, 1, 0);
    g->addWidget(to_, 1, 1);
    g->addWidget(result, 1, 2);
    g->addWidget(export_, 1, 3);
    g->setColumnStretch(4, 1);

    table_ = named(new QTableWidget(0, int(plantComparisonHeader().size())), "gdLinhas");
    table_->setHorizontalHeaderLabels(plantComparisonHeader());
    QStringList faultHeader{QStringLiteral("Linha")};
    // The fault grid puts "Linha" first and then kFaultColumnCount fault columns, so showFaults
    // writes its cells from column 1.
    for (int c = 0; c < kFaultColumnCount; ++c)
        faultHeader << faultColumnName(c);
    faults_ = named(new QTableWidget(0, int(faultHeader.size())), "gdFalhasLinhas");
    faults_->setHorizontalHeaderLabels(faultHeader);
    due_ = named(new QTableWidget(0, 6), "gdManLinhas");
    due_->setHorizontalHeaderLabels({QStringLiteral("Linha"), QStringLiteral("Endereco"), QStringLiteral("NomeServo"),
                                     QStringLiteral("Manutencao"), QStringLiteral("Periodo"),
                                     QStringLiteral("TempoRes")});
    // All three grids are read-only, have no row numbers, and size their columns to their
    // contents.
    for (QTableWidget *t : {table_, faults_, due_}) {
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->setVisible(false);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    status_ = label(QString(), "lbLinhas");

    auto *results = new QWidget;
    auto *rl = new QVBoxLayout(results);
    rl->addLayout(g);
    rl->addWidget(table_, 1);
    auto *readFaults = button("btAtualizaFalhasLinhas", QStringLiteral("Atualizar"));
    auto *readDue = button("btAtualizaManLinhas", QStringLiteral("Atualizar"));
    faultsStatus_ = label(QString(), "lbFalhasLinhas");
    dueStatus_ = label(QString(), "lbManLinhas");
    // Each refresh page stacks its button, its table (which takes the spare height) and its status
    // label.
    auto page = [](QPushButton *refresh, QTableWidget *table, QLabel *status) {
        auto *w = new QWidget;
        auto *l = new QVBoxLayout(w);
        l->addWidget(refresh, 0, Qt::AlignLeft);
        l->addWidget(table, 1);
        l->addWidget(status);
        return w;
    };
    auto *tabs = named(new QTabWidget, "pcLinhas");
    tabs->addTab(results, QStringLiteral("Resultado"));
    tabs->addTab(page(readFaults, faults_, faultsStatus_), QStringLiteral("Falhas"));
    tabs->addTab(page(readDue, due_, dueStatus_), QStringLiteral("Manutencao vencida"));

    auto *l = new QVBoxLayout(this);
    l->addWidget(tabs, 1);
    l->addWidget(status_);
    resize(1100, 500);

    connect(readFaults, &QPushButton::clicked, this, &PlantWindow::btAtualizaFalhasLinhasClick);
    connect(readDue, &QPushButton::clicked, this, &PlantWindow::btAtualizaManLinhasClick);
    connect(result, &QPushButton::clicked, this, &PlantWindow::btResultadoLinhasClick);
    connect(export_, &QPushButton::clicked, this, &PlantWindow::btExportaLinhasClick);
}

void PlantWindow::setRange(const QString &from, const QString &to)
{
    from_->setText(from);
    to_->setText(to);
}

void PlantWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show refreshes faults and due items; the comparison table is only recomputed by its
    // button.
    btAtualizaFalhasLinhasClick();
    btAtualizaManLinhasClick();
}

void PlantWindow::btAtualizaFalhasLinhasClick()
{
    readThenShow(host_, this, &plantFaults, [this](const std::vector<LineFault> &rows) { showFaults(rows); });
}

void PlantWindow::btAtualizaManLinhasClick()
{
    readThenShow(host_, this, &plantDueItems, [this](const std::vector<LineDueItem> &rows) { showDue(rows); });
}

void PlantWindow::showFaults(const std::vector<LineFault> &rows)
{
    // Setting the row count drops rows beyond the new count; the remaining cells are replaced by
    // setItem.
    faults_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const FaultRowText &f = rows[size_t(r)].row;
        faults_->setItem(r, 0, lineItem(rows[size_t(r)].line));
        const QStringList cells{QString::number(f.id),     f.Endereco.toString(),    f.NomeServo, f.Data_Tx, f.Hora_Tx,
                                f.Estado_Servo.toString(), f.Motivo_Falha.toString()};
        for (int c = 0; c < cells.size(); ++c)
            faults_->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
    }
    faultsStatus_->setText(rows.empty() ? kNoLineFaults : QString());
    emit faultsShown();
}

void PlantWindow::showDue(const std::vector<LineDueItem> &rows)
{
    QLocale l;
    // Numbers use the default locale's decimal mark with no thousands separator, in their shortest
    // form: 1500.5 shows as 1500,5 where the mark is a comma, never as 1.500,5.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    due_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const DueItem &d = rows[size_t(r)].item;
        due_->setItem(r, 0, lineItem(rows[size_t(r)].line));
        const QStringList cells{d.Endereco, d.NomeServo, d.Manutencao,
                                l.toString(d.Periodo, 'f', QLocale::FloatingPointShortest),
                                l.toString(d.TempoRes, 'f', QLocale::FloatingPointShortest)};
        for (int c = 0; c < cells.size(); ++c)
            due_->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
        // A negative TempoRes paints the whole row in kDueRed, including the line's name.
        if (d.TempoRes < 0)
            for (int c = 0; c < due_->columnCount(); ++c)
                due_->item(r, c)->setForeground(kDueRed);
    }
    dueStatus_->setText(rows.empty() ? kNoLineDue : QString());
    emit dueShown();
}

void PlantWindow::btResultadoLinhasClick()
{
    // The dates and the line are copied now because the read runs later on the station.
    const QString from = from_->text();
    const QString to = to_->text();
    const QString own = ownLine_;
    readThenShow(
        host_, this, [from, to, own](Station &s, QString *error) { return plantComparison(s, from, to, own, error); },
        [this](std::vector<LineUnitFigures> rows) { showRows(std::move(rows)); });
}

void PlantWindow::showRows(std::vector<LineUnitFigures> rows)
{
    rows_ = std::move(rows);
    // The locale's decimal mark is passed to plantComparisonRow for the figures.
    const QChar point = QLocale().decimalPoint().at(0);
    // Each line's machines, then the line's total.
    std::vector<std::pair<LineUnitFigures, bool>> shown;
    QSet<QString> lines;
    // A total follows each consecutive run of the same line, so rows must arrive grouped by line.
    // Example: lines A, A, B give A, A, total A, B, total B.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const LineUnitFigures &row = rows_[i];
        // The set counts distinct lines for the status text.
        lines.insert(row.line);
        shown.push_back({row, false});
        if (i + 1 == rows_.size() || rows_[i + 1].line != row.line)
            shown.push_back({{row.line, lineTotal(rows_, row.line)}, true});
    }
    table_->setRowCount(int(shown.size()));
    for (int r = 0; r < int(shown.size()); ++r) {
        const auto &[row, total] = shown[size_t(r)];
        const QStringList cells = plantComparisonRow(row, point);
        for (int c = 0; c < cells.size(); ++c) {
            // Column 0 goes through lineItem, so the unnamed line reads kUnnamedLine, whatever the
            // row's first cell says.
            auto *item = c == 0 ? lineItem(row.line) : new QTableWidgetItem(cells[c]);
            // Columns 3 to 12 and 15 onward are right-aligned; columns 0 to 2, 13 and 14 keep the
            // default alignment.
            if ((c >= 3 && c <= 12) || c >= 15)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (total) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            table_->setItem(r, c, item);
        }
    }
    // The count covers rows_ only, so the total rows are not included.
    status_->setText(QStringLiteral("%1 maquina(s) em %2 linha(s)").arg(rows_.size()).arg(lines.size()));
    export_->setEnabled(!rows_.empty());
    emit resultsShown();
}

void PlantWindow::btExportaLinhasClick()
{
    // With csvPath_ set, no dialog opens; a cancelled dialog gives an empty path and nothing is
    // written.
    const QString path = csvPath_.isEmpty() ? askSaveFileName(this, kExportTitle, QStringLiteral("linhas.csv"),
                                                              QStringLiteral("CSV (*.csv)"))
                                            : csvPath_;
    if (path.isEmpty())
        return;
    QString error;
    // The CSV is built from rows_ by plantComparisonCsv, not from the table's cells.
    if (!writeCsvFile(path, plantComparisonCsv(rows_), &error)) {
        host_.dialogs().message(QStringLiteral("Nao foi possivel gravar %1: %2").arg(path, error));
        return;
    }
    status_->setText(QStringLiteral("CSV gravado: ") + path);
}

} // namespace qm::gui
