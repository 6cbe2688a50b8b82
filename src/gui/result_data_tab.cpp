/*
 * Builds the result tab: a date range, buttons that pass that range to station-side routines,
 * read-only figure fields, a comparison table with one row per unit, a timeline, and CSV export of
 * the table and the timeline. Each handler reads the date texts on the GUI thread and hands copies
 * to host_.run, which runs the work against the Station. btResultFaixaClick gets back a GUI step
 * that calls showResults, which fills the table and the timeline, stores the figures in figures_
 * for export and enables the export buttons. clearResults, connected to the host's lineShown
 * signal, empties all of it and blanks the figure fields through the station's view.
 */
#include "gui/result_data_tab.h"

#include "core/analytics/result_csv.h"
#include "core/station.h"
#include "gui/date_field.h"
#include "gui/dialogs.h"
#include "gui/file_dialog.h"
#include "gui/station_host.h"
#include "gui/tab_widgets.h"
#include "gui/timeline_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

namespace qm::gui {

namespace {

// Read-only and width-capped. The object name is one of the constants that clearResults passes to
// the station's view, so these fields are the ones it blanks.
QLineEdit *resultField(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setMaximumWidth(110);
    return e;
}

// An empty name leaves the label unnamed. Here only the kLabel20 and kLbCampos captions get a
// name.
QLabel *caption(const QString &text, const QString &name = {})
{
    auto *l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// The comparison table on screen: each figure's h:m and 1/1000h in one cell,
// on two lines, so that every column fits the window at 1280x800. The CSV
// keeps one column each. Pairs of the CSV's columns; -1: a column alone.
using ShownColumn = std::pair<int, int>;
// Each entry is one table column. first is the CSV column shown, and second is the CSV column
// stacked under it, or -1. The eleven entries cover CSV columns 0 to 15 in order. For example,
// screen column 4 shows CSV columns 5 and 6.
constexpr ShownColumn kShownColumns[] = {{0, -1}, {1, -1},  {2, -1},  {3, 4},   {5, 6},  {7, 8},
                                         {9, 10}, {11, -1}, {12, -1}, {13, -1}, {14, 15}};
// CSV indices that showResults treats specially: column 12 takes the unit's state colour, and
// column 13 has its spaces turned into line breaks.
constexpr int kStateColumn = 12;
constexpr int kLastEventColumn = 13;

QStringList shownCaptions()
{
    // QStringList::value gives an empty string for an index the header lacks, so a short header
    // yields empty captions instead of a crash.
    const QStringList csv = comparisonHeader();
    QStringList captions;
    // For a single column, the caption breaks after every slash and at every space, which keeps it
    // narrow.
    for (const ShownColumn &col : kShownColumns) {
        QString c = csv.value(col.first);
        if (col.second >= 0) // "Trabalhado h:m" and "Trabalhado 1/1000h": "Trabalhado", "h:m", "1/1000h"
            c = c.left(c.lastIndexOf(QLatin1Char(' '))) + QLatin1Char('\n') + c.mid(c.lastIndexOf(QLatin1Char(' ')) + 1)
                + QLatin1Char('\n')
                + csv.value(col.second).mid(csv.value(col.second).lastIndexOf(QLatin1Char(' ')) + 1);
        else
            c.replace(QLatin1Char('/'), QStringLiteral("/\n")).replace(QLatin1Char(' '), QLatin1Char('\n'));
        captions << c;
    }
    return captions;
}

} // namespace

// Rows 0 to 3 of the grid hold the range, the buttons and the unit captions. Rows 4 to 8 hold the
// five time rows, followed by Pecas and kLbCampos. The comparison table and the timeline share a
// vertical splitter below the export buttons.
ResultDataTab::ResultDataTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("ResultDataTab"));
    auto *g = new QGridLayout;
    g->addWidget(caption(QStringLiteral("Invervalo Data->")), 0, 0);
    g->addWidget(caption(QStringLiteral("Data Inicial")), 0, 1);
    from_ = new DateField(QDate::currentDate());
    to_ = new DateField(QDate::currentDate());
    from_->setObjectName(kDtEditIni);
    to_->setObjectName(kDtEditFim);
    g->addWidget(from_, 1, 1);
    g->addWidget(caption(QStringLiteral("Data Final")), 0, 2);
    g->addWidget(to_, 1, 2);
    untilNow_ = new QCheckBox;
    untilNow_->setObjectName(kCheckBox3);
    g->addWidget(untilNow_, 1, 3);
    g->addWidget(caption(kUntilNow, kLabel20), 0, 3);
    auto *result = new QPushButton(QStringLiteral("Resultado"));
    result->setObjectName(QStringLiteral("btResultFaixa"));
    result->setToolTip(kResultHint);
    // Enter in a date field computes the figures; it never starts a collection.
    for (QLineEdit *date : {static_cast<QLineEdit *>(from_), static_cast<QLineEdit *>(to_)})
        date->setProperty(kEnterButton, QVariant::fromValue<QObject *>(result));
    auto *pieces = new QPushButton(QStringLiteral("Total Pecas"));
    pieces->setObjectName(QStringLiteral("Button19"));
    g->addWidget(result, 2, 0);
    g->addWidget(pieces, 2, 1);
    g->addWidget(caption(QStringLiteral("1/1000h")), 3, 1);
    g->addWidget(caption(QStringLiteral("h:m")), 3, 2);
    // Each row pairs a caption with the names of its 1/1000h field and its h:m field. They are
    // added in that order, so column 1 holds thousandths and column 2 holds h:m, matching the
    // captions in row 3.
    const struct {
        const char *row;
        const QString &thousandths, &sexa;
    } rows[] = {{"T.Trabalhado", kTeTrabalhado, kTeTrabalhoSexa},
                {"T.Parado", kTeParado, kTeParadoSexa},
                {"T. Energizado", kTeEnergizado, kTeEnergizadoSexa},
                {"T.Desligado", kTeTDesligado, kTeTDesligadoSexa},
                {"Sem dados", kTeSemDados, kTeSemDadosSexa}};
    // After the five rows r is 9, so Pecas lands on row 9 and kLbCampos, spanning five columns, on
    // row 10.
    int r = 4;
    for (const auto &row : rows) {
        g->addWidget(caption(QString::fromLatin1(row.row)), r, 0);
        g->addWidget(resultField(row.thousandths), r, 1);
        g->addWidget(resultField(row.sexa), r, 2);
        ++r;
    }
    g->addWidget(caption(QStringLiteral("Pecas")), r, 0);
    g->addWidget(resultField(kTePecas), r, 1);
    g->addWidget(caption(QString(), kLbCampos), r + 1, 0, 1, 5);
    // Column 4 is empty and takes the spare width, which keeps the fields packed at the left.
    g->setColumnStretch(4, 1);

    // Beyond the figures of one machine: every selected machine side by side,
    // and their states along the range.
    table_ = new QTableWidget(0, int(std::size(kShownColumns)));
    table_->setObjectName(QStringLiteral("tbComparativo"));
    table_->setHorizontalHeaderLabels(shownCaptions());
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    // Content-sized rows and columns let the two-line and three-line cells and captions show
    // whole.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    timeline_ = new TimelineView;
    exportTable_ = new QPushButton(QStringLiteral("Exportar Tabela CSV"));
    exportTable_->setObjectName(QStringLiteral("btExportaTabela"));
    exportTimeline_ = new QPushButton(QStringLiteral("Exportar Linha do Tempo CSV"));
    exportTimeline_->setObjectName(QStringLiteral("btExportaLinha"));
    // Both exports stay disabled until showResults has something to write.
    exportTable_->setEnabled(false);
    exportTimeline_->setEnabled(false);
    auto *exports = new QHBoxLayout;
    exports->addWidget(exportTable_);
    exports->addWidget(exportTimeline_);
    exports->addStretch(1);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(table_);
    split->addWidget(timeline_);

    auto *top = new QVBoxLayout(this);
    top->addLayout(g);
    top->addLayout(exports);
    // Stretch 1 gives the splitter all the height that is left.
    top->addWidget(split, 1);

    connect(result, &QPushButton::clicked, this, &ResultDataTab::btResultFaixaClick);
    connect(pieces, &QPushButton::clicked, this, &ResultDataTab::Button19Click);
    connect(untilNow_, &QCheckBox::clicked, this, &ResultDataTab::CheckBox3Change);
    connect(exportTable_, &QPushButton::clicked, this, &ResultDataTab::btExportaTabelaClick);
    connect(exportTimeline_, &QPushButton::clicked, this, &ResultDataTab::btExportaLinhaClick);
    connect(&host_, &StationHost::lineShown, this, &ResultDataTab::clearResults);
}

void ResultDataTab::clearResults()
{
    // The figures shown are another line's machines: they go with it.
    figures_.clear();
    table_->setRowCount(0);
    timeline_->setLanes({});
    exportTable_->setEnabled(false);
    exportTimeline_->setEnabled(false);
    // The figure fields are blanked on the station side through s.view, together with kLbCampos,
    // rather than through the tab's own widgets.
    host_.run([](Station &s) {
        for (const QString &field :
             {kTeTrabalhado, kTeTrabalhoSexa, kTeParado, kTeParadoSexa, kTeEnergizado, kTeEnergizadoSexa, kTeTDesligado,
              kTeTDesligadoSexa, kTeSemDados, kTeSemDadosSexa, kTePecas, kLbCampos})
            s.view.setText(field, QString());
    });
}

QString ResultDataTab::fromText() const
{
    return from_->text();
}
QString ResultDataTab::toText() const
{
    return to_->text();
}

void ResultDataTab::btResultFaixaClick()
{
    // The texts are copied here, on the GUI thread. The station-side lambda reads only these
    // copies.
    const QString from = fromText();
    const QString to = toText();
    // This overload of run returns a GUI step: the figures are computed against the Station, and
    // the returned lambda is what touches the widgets.
    host_.run(this, [this, from, to](Station &s) -> StationHost::GuiStep {
        // The timeline is drawn from the spans the figures were summed from.
        std::vector<UnitFigures> table = qm::btResultFaixaClick(s, from, to);
        std::vector<UnitTimeline> lanes;
        for (const UnitFigures &u : table) {
            // A unit without a timeline gets no lane, so lanes can be shorter than table. If lanes
            // is empty, the timeline export stays disabled.
            if (u.timeline)
                lanes.push_back(*u.timeline);
        }
        // Both vectors are moved into the step. mutable lets lanes be moved once more, into
        // showResults.
        return [this, table = std::move(table), lanes = std::move(lanes)]() mutable {
            showResults(table, std::move(lanes));
        };
    });
}

void ResultDataTab::Button19Click()
{
    const QString from = fromText();
    const QString to = toText();
    // No GUI step follows, so the table, the timeline and the export buttons keep what they
    // showed.
    host_.run([from, to](Station &s) { qm::Button19Click(s, from, to); });
}

void ResultDataTab::CheckBox3Change(bool on)
{
    const QString from = fromText();
    const QString to = toText();
    host_.run([on, from, to](Station &s) {
        // The box's new state is put into the station's view before qm::CheckBox3Change runs.
        s.view.setChecked(kCheckBox3, on);
        qm::CheckBox3Change(s, from, to);
    });
}

void ResultDataTab::showResults(const std::vector<UnitFigures> &table, std::vector<UnitTimeline> lanes)
{
    if (table.empty())
        return; // nothing selected: the fields and the table keep what they showed
    // figures_ is replaced only when there is a result, so the table export writes the rows on
    // screen.
    figures_ = table;
    // The locale's decimal separator, for example a comma under a locale that uses one, is passed
    // to comparisonRow for formatting its cells.
    const QChar point = QLocale().decimalPoint().at(0);
    table_->setRowCount(int(table.size()));
    for (int r = 0; r < int(table.size()); ++r) {
        const QStringList cells = comparisonRow(table[size_t(r)], point);
        for (int c = 0; c < int(std::size(kShownColumns)); ++c) {
            const ShownColumn &col = kShownColumns[c];
            QString text = cells.value(col.first);
            // A paired cell stacks the second CSV value under the first, as its caption does. The
            // last-event cell breaks at every space.
            if (col.second >= 0)
                text += QLatin1Char('\n') + cells.value(col.second);
            else if (col.first == kLastEventColumn)
                text.replace(QLatin1Char(' '), QLatin1Char('\n'));
            auto *item = new QTableWidgetItem(text);
            // Columns whose first CSV index is 2 to 11, or 14, are right-aligned. Columns 0, 1, 12
            // and 13 keep the default alignment.
            if ((col.first >= 2 && col.first <= 11) || col.first == 14)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only units with stopped data get a colour. stateColor's string is parsed by
            // QColor::fromString.
            if (col.first == kStateColumn && table[size_t(r)].stopped)
                item->setBackground(QColor::fromString(stateColor(table[size_t(r)].stopped->last)));
            table_->setItem(r, c, item);
        }
    }
    timeline_->setLanes(std::move(lanes));
    exportTable_->setEnabled(true);
    // The timeline export is enabled only when at least one unit had a timeline.
    exportTimeline_->setEnabled(!timeline_->lanes().empty());
    emit resultsShown();
}

QString ResultDataTab::askPath(const QString &suggestion)
{
    return askSaveFileName(this, kExportTitle, suggestion, QStringLiteral("CSV (*.csv)"));
}

bool ResultDataTab::exportTable(const QString &path)
{
    QString error;
    // Writes figures_, the last result shown, not the text of the table cells.
    if (writeCsvFile(path, comparisonCsv(figures_), &error))
        return true;
    host_.dialogs().message(QStringLiteral("Nao foi possivel gravar %1: %2").arg(path, error));
    return false;
}

bool ResultDataTab::exportTimeline(const QString &path)
{
    QString error;
    // Writes the lanes the view holds, which are the ones last passed to setLanes.
    if (writeCsvFile(path, timelineCsv(timeline_->lanes()), &error))
        return true;
    host_.dialogs().message(QStringLiteral("Nao foi possivel gravar %1: %2").arg(path, error));
    return false;
}

void ResultDataTab::btExportaTabelaClick()
{
    const QString path = askPath(QStringLiteral("resultado.csv"));
    // An empty path writes nothing and shows no message.
    if (!path.isEmpty())
        exportTable(path);
}

void ResultDataTab::btExportaLinhaClick()
{
    const QString path = askPath(QStringLiteral("linha_do_tempo.csv"));
    if (!path.isEmpty())
        exportTimeline(path);
}

} // namespace qm::gui
