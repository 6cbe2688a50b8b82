/*
 * Shows the due-maintenance list in a read-only grid and builds its report. Each read goes through
 * host_.run. A lambda runs with the Station and returns a GuiStep, and that step runs later on the
 * GUI thread with values captured by copy, such as the item vector or the report's HTML.
 * FormCreate and showRun fill the grid through showItems. The two report buttons share withReport,
 * which reads the HTML once and hands it to either the print preview or writeReportPdf.
 */
#include "gui/due_list_window.h"
#include "gui/tab_widgets.h"

#include "core/common/regional.h"
#include "core/station.h"
#include "gui/file_dialog.h"
#include "gui/maintenance_window.h"
#include "gui/station_host.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qm::gui {

bool writeReportPdf(QTextDocument &document, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The old file goes first, so a print that writes nothing cannot leave a stale file that would
    // still pass the size check below.
    QFile::remove(path);
    document.print(&printer);
    // A missing or empty file both give size 0, so false covers a print that produced nothing at
    // the path.
    return QFileInfo(path).size() > 0;
}

// The grid is read-only with whole-row selection; its rows come only from showItems, which
// rebuilds the model on every call.
DueListWindow::DueListWindow(StationHost &host)
    : HiddenWindow(QStringLiteral("TfrmSinal"), QStringLiteral("frmSinal"), QStringLiteral("Sinalizacao"), {550, 240}),
      host_(host), grid_(new QTableView), model_(new QStandardItemModel(this)), status_(new QLabel)
{
    model_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Endereco"), QStringLiteral("NomeServo"),
                                       QStringLiteral("Manutencao"), QStringLiteral("Periodo"),
                                       QStringLiteral("TempoRes")});
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->horizontalHeader()->setStretchLastSection(true);
    keepColumnsVisible(grid_);
    auto *caption = new QLabel(kDueListCaption);
    caption->setObjectName(QStringLiteral("Label1"));
    status_->setObjectName(QStringLiteral("lbStatus"));
    status_->setWordWrap(true);
    auto *report = button("btRelatorio", QStringLiteral("Imprimir Relatorio"));
    auto *pdf = button("btSalvarPdf", QStringLiteral("Salvar PDF"));
    auto *close = button("btFecharRel", QStringLiteral("Fechar"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(report);
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *top = new QVBoxLayout(this);
    top->addWidget(caption);
    top->addWidget(grid_, 1);
    top->addWidget(status_);
    top->addLayout(buttons);
    connect(report, &QPushButton::clicked, this, &DueListWindow::btRelatorioClick);
    connect(pdf, &QPushButton::clicked, this, &DueListWindow::btSalvarPdfClick);
    connect(close, &QPushButton::clicked, this, &DueListWindow::btFecharRelClick);
    // Another line shown: its list, as its last run left it.
    connect(&host_, &StationHost::lineShown, this, [this] {
        // The status text belongs to the previous line's run, so it is cleared before the list is
        // read again.
        status_->clear();
        FormCreate();
    });
}

void DueListWindow::FormCreate()
{
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        QVector<DueItem> items;
        // A failed read still hands back a step: after the E055 message the grid is rebuilt from
        // whatever items holds, possibly nothing.
        if (!readDueList(s, items))
            s.op.message(kE055);
        return [this, items] { showItems(worstFirst(items)); };
    });
}

void DueListWindow::showRun(const DueListRun &run, const QVector<DueItem> &stored)
{
    // The stored items fill the grid; the run itself only supplies the status text.
    showItems(worstFirst(stored));
    status_->setText(dueListStatus(run));
    show();
    raise();
    activateWindow();
}

void DueListWindow::showItems(const QVector<DueItem> &items)
{
    // Each call starts from an empty model, so a shorter list leaves no rows of the previous one
    // behind.
    model_->removeRows(0, model_->rowCount());
    QLocale l;
    // With no group separator and the shortest exact digits, a Periodo of 1500.5 shows as 1500.5
    // (1500,5 in a comma locale), not 1,500.5.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const DueItem &d : items) {
        QList<QStandardItem *> row;
        for (const QString &t : {QString::number(d.ID), d.Endereco, d.NomeServo, d.Manutencao,
                                 l.toString(d.Periodo, 'f', QLocale::FloatingPointShortest),
                                 l.toString(d.TempoRes, 'f', QLocale::FloatingPointShortest)})
            row << new QStandardItem(t);
        // A negative remaining time paints the whole row red, e.g. TempoRes -2 colours all six
        // cells; zero keeps the default colour.
        if (d.TempoRes < 0)
            for (QStandardItem *i : row)
                i->setForeground(kDueRed);
        model_->appendRow(row);
    }
    // Emitted after every rebuild, an empty list included.
    emit listShown();
}

void DueListWindow::withReport(std::function<void(const QString &html)> use)
{
    host_.run(this, [use = std::move(use)](Station &s) -> StationHost::GuiStep {
        const auto html = reportHtml(s, QDateTime::currentDateTime());
        if (!html) {
            // No GuiStep is returned here, and use lives only inside the returned lambda, so use
            // is not called when the report cannot be built.
            s.op.message(kE054);
            return {};
        }
        return [use, text = *html] { use(text); };
    });
}

void DueListWindow::btRelatorioClick()
{
    withReport([this](const QString &html) {
        QTextDocument doc;
        doc.setHtml(html);
        emit reportReady(&doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPrintPreviewDialog preview(&printer, this);
        preview.setObjectName(QStringLiteral("frReport1"));
        preview.setWindowTitle(QStringLiteral("Relatorio"));
        // The preview repaints by printing doc on each paintRequested, e.g. on opening or zooming;
        // the reference to doc holds because exec returns only when the preview closes, inside
        // doc's scope.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&doc](QPrinter *p) { doc.print(p); });
        preview.exec();
    });
}

void DueListWindow::btSalvarPdfClick()
{
    withReport([this](const QString &html) {
        // A path set through setPdfPath skips the save dialog.
        QString path = pdfPath_;
        if (path.isEmpty())
            path = askSaveFileName(this, QStringLiteral("Salvar PDF"), QStringLiteral("Manu_Rel.pdf"),
                                   QStringLiteral("PDF (*.pdf)"));
        // A cancelled dialog gives an empty path: nothing is written and pdfWritten is not
        // emitted.
        if (path.isEmpty())
            return;
        QTextDocument doc;
        doc.setHtml(html);
        emit reportReady(&doc);
        const bool ok = writeReportPdf(doc, path);
        if (!ok)
            host_.run([path](Station &s) { s.op.message(QStringLiteral("Falha ao gravar ") + path); });
        // Emitted on success and failure alike; ok tells them apart.
        emit pdfWritten(path, ok);
    });
}

void DueListWindow::btFecharRelClick()
{
    // Hiding keeps the window and its rows; showRun or another line shown refills them.
    hide();
}

} // namespace qm::gui
