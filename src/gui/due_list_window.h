#pragma once
// The due-list window `TfrmSinal` ("Sinalizacao"): the items due after the last
// "Relatorio Todos", the worst first, and the report of the list as the file
// holds it: a print preview (zoom, print) or a PDF file.

#include "core/maintenance/due_list.h"
#include "gui/other_windows.h"

class QLabel;
class QStandardItemModel;
class QTableView;
class QTextDocument;

namespace qm::gui {

class StationHost;

class DueListWindow : public HiddenWindow {
    Q_OBJECT
public:
    explicit DueListWindow(StationHost &host);

    // Reads the list (E055 when it cannot be read).
    void FormCreate();
    // Shows the list of a run and the window.
    void showRun(const DueListRun &run, const QVector<DueItem> &stored);

    // The file "Salvar PDF" writes to; empty asks the operator (tests set it).
    void setPdfPath(const QString &path) { pdfPath_ = path; }

public slots:
    void btRelatorioClick();
    void btSalvarPdfClick();
    void btFecharRelClick();

signals:
    void listShown();
    // The report's document is ready: the preview or the PDF follows (tests look at it).
    void reportReady(QTextDocument *document);
    void pdfWritten(const QString &path, bool ok);

private:
    void showItems(const QVector<DueItem> &items);
    // Reads the report on the station, then hands it to `use` on the GUI thread.
    void withReport(std::function<void(const QString &html)> use);

    StationHost &host_;
    QTableView *grid_ = nullptr;
    QStandardItemModel *model_ = nullptr;
    QLabel *status_ = nullptr;
    QString pdfPath_;
};

// Writes a report to a PDF file with Qt's own printing; false when it failed.
bool writeReportPdf(QTextDocument &document, const QString &path);

} // namespace qm::gui
