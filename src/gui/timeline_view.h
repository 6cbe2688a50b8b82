#pragma once
// The timeline of the tab "ResultData": one lane per machine over the date
// range, its spans coloured by state (the colours of the state line), the
// figures of the fields in the lane's legend (the part after the last
// collection hatched as "sem dados"), and the exact start and end of a span
// under the mouse.

#include "core/analytics/timeline.h"

#include <QWidget>
#include <vector>

namespace qm::gui {

class TimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineView(QWidget *parent = nullptr);

    void setLanes(std::vector<UnitTimeline> lanes);
    const std::vector<UnitTimeline> &lanes() const { return lanes_; }

    // The text shown when the mouse rests at `pos`; empty over no span.
    QString toolTipAt(const QPoint &pos) const;
    // Where the span `index` of lane `lane` is drawn (for a pointer to rest on).
    QRect spanRect(int lane, int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect barRect(int lane) const;
    int xOf(const QDateTime &t, const QRect &bar) const;

    std::vector<UnitTimeline> lanes_;
    QDateTime from_;
    QDateTime to_;
};

} // namespace qm::gui
