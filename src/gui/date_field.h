#pragma once
// A date field as the tab "ResultData" has it: a text the operator types or
// leaves empty (the walks validate it), and a button that opens a calendar and
// writes the chosen day as dd/MM/yyyy.

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace qm::gui {

class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(const QDate &date, QWidget *parent = nullptr);

    void setDate(const QDate &date);
    // Opens the calendar under the field on the field's date (today when the
    // text is no date).
    void showCalendar();
    QCalendarWidget *calendar() const { return calendar_; }

private:
    QCalendarWidget *calendar_ = nullptr;
};

} // namespace qm::gui
