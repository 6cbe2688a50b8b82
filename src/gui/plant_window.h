#pragma once
// The window "Todas as linhas": the comparison table of every machine of every
// line a plant's database holds, for a range of dates, with the line first;
// exported as CSV as the command line's `results --all-lines` prints it.

#include "core/analytics/plant_results.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qm::gui {

class DateField;
class StationHost;

inline const QString kPlantTitle = QStringLiteral("Todas as linhas");

class PlantWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlantWindow(StationHost &host, QWidget *parent = nullptr);

    // The working directory's line: its machines come from its list file.
    void setOwnLine(const QString &line) { ownLine_ = line; }
    // The file "Exportar CSV" writes to; empty asks the operator (tests set it).
    void setCsvPath(const QString &path) { csvPath_ = path; }
    const std::vector<LineUnitFigures> &rows() const { return rows_; }

public slots:
    void btResultadoLinhasClick();
    void btExportaLinhasClick();

signals:
    void resultsShown();

private:
    void showRows(std::vector<LineUnitFigures> rows);

    StationHost &host_;
    DateField *from_ = nullptr;
    DateField *to_ = nullptr;
    QTableWidget *table_ = nullptr;
    QPushButton *export_ = nullptr;
    QLabel *status_ = nullptr;
    QString ownLine_;
    QString csvPath_;
    std::vector<LineUnitFigures> rows_;
};

} // namespace qm::gui
