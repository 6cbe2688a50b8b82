/*
 * A line edit for a date with a trailing action that opens a popup calendar. Clicking a day writes
 * it through `fixedDate` and closes the popup.
 */
#include "gui/date_field.h"

#include "core/store/unit_rows.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

namespace qm::gui {

DateField::DateField(const QDate &date, QWidget *parent) : QLineEdit(parent)
{
    setDate(date);
    setMaximumWidth(130);
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    auto *open = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    open->setToolTip(QStringLiteral("Calendario"));
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setGridVisible(true);
    connect(open, &QAction::triggered, this, &DateField::showCalendar);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
        setDate(d);
        calendar_->hide();
    });
}

void DateField::setDate(const QDate &date)
{
    setText(fixedDate(date));
}

void DateField::showCalendar()
{
    // The typed text is parsed day-first, with today used when it is not a date.
    calendar_->setSelectedDate(parseDayFirstDate(text()).value_or(QDate::currentDate()));
    // The calendar is placed just below the field's bottom-left corner.
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}

} // namespace qm::gui
