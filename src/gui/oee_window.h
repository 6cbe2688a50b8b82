#pragma once
// The window "OEE por turno": the line's production figures for a range of
// days (availability, performance, quality and OEE by shift, day or range, per
// machine or for the line) as the one table every view shows, the rejects
// entered per machine and shift, the stops with the reasons given to them and
// their Pareto, and the machines' ideal cycle times. Everything is read and
// written on the station thread.

#include "core/oee/oee.h"
#include "core/oee/oee_table.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace qm {
class OeeTables;
}

namespace qm::gui {

class DateField;
class StationHost;

inline const QString kOeeTitle = QStringLiteral("OEE por turno");
inline const QString kAllShifts = QStringLiteral("Todos os turnos");
// The entry of the reason list that takes a stop's reason back.
inline const QString kTakeReasonBack = QStringLiteral("(retirar motivo)");
inline const QString kRejectsNeedShiftRow =
    QStringLiteral("Os refugos sao informados por maquina e turno: escolha \"Por turno\" e \"Por maquina\" e "
                   "selecione a linha da maquina no turno.");
inline const QString kSelectStop = QStringLiteral("Selecione a parada na lista.");
// "%1" the machine, "%2" what was typed.
inline const QString kInvalidCycle =
    QStringLiteral("Ciclo ideal invalido para %1: %2 (segundos por peca, ate 3 decimais)");

// Bars of stopped time by reason, the largest first, beside the Pareto table.
class ParetoChart : public QWidget {
    Q_OBJECT
public:
    explicit ParetoChart(QWidget *parent = nullptr);
    // The Pareto table's rows: each reason's bar is its stopped time.
    void setTable(const oee::Table &t);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList reasons_;
    QStringList times_;
    std::vector<qint64> seconds_;
};

class OeeWindow : public QWidget {
    Q_OBJECT
public:
    explicit OeeWindow(StationHost &host, QWidget *parent = nullptr);

    void setRange(const QDate &from, const QDate &to);
    // The file "Exportar CSV" writes to; empty asks the operator (tests set it).
    void setCsvPath(const QString &path) { csvPath_ = path; }
    oee::Grouping grouping() const;
    const std::vector<oee::Row> &rows() const { return rows_; }
    const std::vector<oee::Stop> &stops() const { return stops_; }

public slots:
    // The shifts, the reasons and the machines' cycles (also when the window
    // opens and when the line shown changes).
    void load();
    void btCalculaOeeClick();
    void btExportaOeeClick();
    void btRefugosClick();
    void btMotivoParadaClick();
    void btMotivosClick();
    void btSalvaCiclosClick();

signals:
    void loaded();
    void computed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Choices;
    void showChoices(const Choices &c);
    void showFigures();
    void showStops();
    // Writes on the station thread (given the station's time, in UTC), then
    // reads and computes again; `what` names the write in a failure.
    void writeThenCompute(const QString &what, std::function<bool(OeeTables &, const QDateTime &)> write);

    StationHost &host_;
    DateField *from_ = nullptr;
    DateField *to_ = nullptr;
    QComboBox *shift_ = nullptr;
    QComboBox *period_ = nullptr;
    QComboBox *scope_ = nullptr;
    QTableWidget *table_ = nullptr;
    QLineEdit *rejects_ = nullptr;
    QTableWidget *stopsTable_ = nullptr;
    QComboBox *reason_ = nullptr;
    QTableWidget *pareto_ = nullptr;
    ParetoChart *chart_ = nullptr;
    QTableWidget *cycles_ = nullptr;
    QLabel *status_ = nullptr;
    QString csvPath_;
    std::vector<oee::Row> rows_;
    std::vector<oee::Stop> stops_;
    QStringList reasons_;
    int minStopSecs_ = 0;
};

} // namespace qm::gui
