#pragma once
// The tab "ResultData" of the main window: a date range for the selected
// machines, their production figures (the fields show the first machine, the
// comparison table every one), the timeline, and CSV export of both.

#include "core/analytics/results.h"
#include "core/analytics/timeline.h"

#include <QWidget>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace qm::gui {

class DateField;
class StationHost;
class TimelineView;

inline const QString kResultHint = QStringLiteral("Informa o tempo trabalhado pelo intervalo\n"
                                                  "das datas. Esse intervalo deve estar na tabela\n"
                                                  "horimetro do banco de dados. \n"
                                                  "Atualize a Coleta de Dados.");
inline const QString kExportTitle = QStringLiteral("Exportar CSV");

class ResultDataTab : public QWidget {
    Q_OBJECT
public:
    explicit ResultDataTab(StationHost &host, QWidget *parent = nullptr);

    // The texts of the date fields, as the walks read them.
    QString fromText() const;
    QString toText() const;

    // Writes the comparison table / the timeline's spans shown now to `path`;
    // a failure is shown in a message box. False when nothing was written.
    bool exportTable(const QString &path);
    bool exportTimeline(const QString &path);

public slots:
    void btResultFaixaClick();
    void Button19Click();
    void CheckBox3Change(bool on);
    void btExportaTabelaClick();
    void btExportaLinhaClick();
    // Another line is shown: nothing of the last one's figures stays.
    void clearResults();

signals:
    // The comparison table and the timeline of the last "Resultado" are shown.
    void resultsShown();

private:
    void showResults(const std::vector<UnitFigures> &table, std::vector<UnitTimeline> lanes);
    QString askPath(const QString &suggestion);

    StationHost &host_;
    DateField *from_ = nullptr; // the date fields show and take dd/MM/yyyy, the order of the stored dates
    DateField *to_ = nullptr;
    QCheckBox *untilNow_ = nullptr;
    QTableWidget *table_ = nullptr;
    TimelineView *timeline_ = nullptr;
    QPushButton *exportTable_ = nullptr;
    QPushButton *exportTimeline_ = nullptr;
    std::vector<UnitFigures> figures_;
};

} // namespace qm::gui
