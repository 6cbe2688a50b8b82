#pragma once
// The window "Turnos de producao": the line's shift calendar (the shifts with
// their days and breaks, and the days off), imported from a CSV file or typed,
// and saved whole. What the figures call planned time comes from here.

#include "core/oee/shift_calendar.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QTableWidget;

namespace qm::gui {

class DateField;
class StationHost;

inline const QString kShiftTitle = QStringLiteral("Turnos de producao");
inline const QString kShiftsSaved = QStringLiteral("Turnos gravados");
inline const QString kShiftsOtherLine = QStringLiteral(
    "A linha mostrada mudou desde a leitura dos turnos: nada foi gravado. Os turnos dela sao lidos agora.");
inline const QString kRemoveShiftQuestion = QStringLiteral("Apagar o turno \"%1\"?");

class ShiftCalendarWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShiftCalendarWindow(StationHost &host, QWidget *parent = nullptr);

    // The file "Importar CSV" reads; empty asks the operator (tests set it).
    void setImportPath(const QString &path) { importPath_ = path; }
    // The calendar the window shows; nothing, with `error`, when a row is wrong.
    std::optional<oee::ShiftCalendar> shownCalendar(QString *error) const;

public slots:
    // Reads the line's calendar (also when the window opens and when the line shown changes).
    void load();
    void btNovoTurnoClick();
    void btApagaTurnoClick();
    void btNovaFolgaClick();
    void btApagaFolgaClick();
    void btImportaTurnosClick();
    void btSalvaTurnosClick();

signals:
    void loaded();
    void saved();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCalendar(const oee::ShiftCalendar &c);

    StationHost &host_;
    QTableWidget *shifts_ = nullptr;
    QListWidget *daysOff_ = nullptr;
    DateField *dayOff_ = nullptr;
    QLabel *status_ = nullptr;
    QString line_; // the line whose calendar is shown: a save goes to it only
    QString importPath_;
};

} // namespace qm::gui
