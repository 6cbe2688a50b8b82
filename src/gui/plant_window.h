#pragma once
// The window "Todas as linhas": for every line a plant's database holds, the
// comparison table of every machine for a range of dates (exported as CSV as the
// command line's `results --all-lines` prints it), the fault log and the due
// maintenance list, the line first.

#include "core/analytics/plant_results.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qm::gui {

class DateField;
class StationHost;

inline const QString kPlantTitle = QStringLiteral("Todas as linhas");
// What the pages "Falhas" and "Manutencao vencida" say when no line has a row.
inline const QString kNoLineFaults = QStringLiteral("nenhuma falha");
inline const QString kNoLineDue = QStringLiteral("nenhuma manutencao vencida");

class PlantWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlantWindow(StationHost &host, QWidget *parent = nullptr);

    // The working directory's line: its machines come from its list file.
    void setOwnLine(const QString &line) { ownLine_ = line; }
    // The range of dates of "Resultado", as dd/MM/yyyy texts.
    void setRange(const QString &from, const QString &to);
    // The file "Exportar CSV" writes to; empty asks the operator (tests set it).
    void setCsvPath(const QString &path) { csvPath_ = path; }
    const std::vector<LineUnitFigures> &rows() const { return rows_; }

public slots:
    void btResultadoLinhasClick();
    void btExportaLinhasClick();
    // "Atualizar" of the pages "Falhas" and "Manutencao vencida" (also when the window opens).
    void btAtualizaFalhasLinhasClick();
    void btAtualizaManLinhasClick();

signals:
    void resultsShown();
    void faultsShown();
    void dueShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showRows(std::vector<LineUnitFigures> rows);
    void showFaults(const std::vector<LineFault> &rows);
    void showDue(const std::vector<LineDueItem> &rows);

    StationHost &host_;
    DateField *from_ = nullptr;
    DateField *to_ = nullptr;
    QTableWidget *table_ = nullptr;
    QTableWidget *faults_ = nullptr;
    QTableWidget *due_ = nullptr;
    QPushButton *export_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *faultsStatus_ = nullptr;
    QLabel *dueStatus_ = nullptr;
    QString ownLine_;
    QString csvPath_;
    std::vector<LineUnitFigures> rows_;
};

} // namespace qm::gui
