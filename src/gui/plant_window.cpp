#include "gui/plant_window.h"

#include "core/analytics/result_csv.h"
#include "core/settings/line_choice.h"
#include "core/station.h"
#include "gui/date_field.h"
#include "gui/dialogs.h"
#include "gui/file_dialog.h"
#include "gui/result_data_tab.h"
#include "gui/station_host.h"
#include "gui/tab_widgets.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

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
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    status_ = label(QString(), "lbLinhas");

    auto *l = new QVBoxLayout(this);
    l->addLayout(g);
    l->addWidget(table_, 1);
    l->addWidget(status_);
    resize(1100, 500);

    connect(result, &QPushButton::clicked, this, &PlantWindow::btResultadoLinhasClick);
    connect(export_, &QPushButton::clicked, this, &PlantWindow::btExportaLinhasClick);
}

void PlantWindow::btResultadoLinhasClick()
{
    const QString from = from_->text();
    const QString to = to_->text();
    const QString own = ownLine_;
    host_.run(this, [this, from, to, own](Station &s) -> StationHost::GuiStep {
        QString error;
        auto rows = plantComparison(s, from, to, own, &error);
        return [this, rows = std::move(rows), error]() mutable {
            if (!rows) {
                host_.dialogs().message(error);
                return;
            }
            showRows(std::move(*rows));
        };
    });
}

void PlantWindow::showRows(std::vector<LineUnitFigures> rows)
{
    rows_ = std::move(rows);
    const QChar point = QLocale().decimalPoint().at(0);
    table_->setRowCount(int(rows_.size()));
    QSet<QString> lines;
    for (int r = 0; r < int(rows_.size()); ++r) {
        const LineUnitFigures &row = rows_[size_t(r)];
        lines.insert(row.line);
        const QStringList cells = plantComparisonRow(row, point);
        for (int c = 0; c < cells.size(); ++c) {
            // The unnamed line as the line selector names it.
            const QString text = c == 0 && row.line.isEmpty() ? kUnnamedLine : cells[c];
            auto *item = new QTableWidgetItem(text);
            if ((c >= 3 && c <= 12) || c >= 15)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    status_->setText(QStringLiteral("%1 maquina(s) em %2 linha(s)").arg(rows_.size()).arg(lines.size()));
    export_->setEnabled(!rows_.empty());
    emit resultsShown();
}

void PlantWindow::btExportaLinhasClick()
{
    const QString path =
        csvPath_.isEmpty() ? askSaveFileName(this, kExportTitle, QStringLiteral("linhas.csv"), QStringLiteral("CSV (*.csv)"))
                           : csvPath_;
    if (path.isEmpty())
        return;
    QString error;
    if (!writeCsvFile(path, plantComparisonCsv(rows_), &error)) {
        host_.dialogs().message(QStringLiteral("Nao foi possivel gravar %1: %2").arg(path, error));
        return;
    }
    status_->setText(QStringLiteral("CSV gravado: ") + path);
}

} // namespace qm::gui
