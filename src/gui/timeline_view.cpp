/*
 * Draws one lane per unit: its name at the left, a bar of spans coloured by machine state, and a
 * legend from timelineLegend below the bar. setLanes stores the lanes and sets the shown range
 * from the earliest first-span start to the latest last-span end across lanes. Every x position
 * scales linearly over that range. Tooltips find the span under the mouse through the same barRect
 * and spanRect geometry the painter uses.
 */
#include "gui/timeline_view.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qm::gui {

namespace {

// Sizes are in pixels. A lane is the bar, the legend row and 8 spare, so 18 + 18 + 8 = 44.
constexpr int kLabelWidth = 130;
constexpr int kBarHeight = 18;
constexpr int kLegendHeight = 18;
constexpr int kLaneHeight = kBarHeight + kLegendHeight + 8;
constexpr int kMargin = 6;

QString moment(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

TimelineView::TimelineView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimelineView"));
    setMouseTracking(true);
}

void TimelineView::setLanes(std::vector<UnitTimeline> lanes)
{
    lanes_ = std::move(lanes);
    from_ = QDateTime();
    to_ = QDateTime();
    for (const UnitTimeline &l : lanes_) {
        if (l.spans.empty())
            continue;
        // Only each lane's first start and last end are compared, so the range holds only when
        // each lane's spans are in time order.
        if (!from_.isValid() || l.spans.front().start < from_)
            from_ = l.spans.front().start;
        if (!to_.isValid() || l.spans.back().end > to_)
            to_ = l.spans.back().end;
    }
    // updateGeometry is needed because sizeHint grows with the number of lanes.
    updateGeometry();
    update();
}

QSize TimelineView::sizeHint() const
{
    // Height is the two margins, a 16-pixel row for the range texts, and 44 per lane with at least
    // one lane. Three lanes give 12 + 16 + 132 = 160.
    return QSize(600, kMargin * 2 + 16 + int(std::max<size_t>(1, lanes_.size())) * kLaneHeight);
}

QSize TimelineView::minimumSizeHint() const
{
    return QSize(300, kMargin * 2 + 16 + kLaneHeight);
}

QRect TimelineView::barRect(int lane) const
{
    // The bar is never narrower than 10 pixels, so spans keep a scale in a narrow widget.
    return QRect(kLabelWidth, kMargin + 16 + lane * kLaneHeight, std::max(10, width() - kLabelWidth - kMargin),
                 kBarHeight);
}

int TimelineView::xOf(const QDateTime &t, const QRect &bar) const
{
    // An empty or zero-length range puts every time at the bar's left edge.
    const qint64 whole = from_.secsTo(to_);
    if (whole <= 0)
        return bar.left();
    // Position is linear in seconds. With a 10-hour range on a 500-pixel bar, a time 2.5 hours in
    // lands at left + 125.
    return bar.left() + int(double(from_.secsTo(t)) / double(whole) * bar.width());
}

QRect TimelineView::spanRect(int lane, int index) const
{
    // Out-of-range indices give an empty rect, which contains no point.
    if (lane < 0 || lane >= int(lanes_.size()) || index < 0 || index >= int(lanes_[size_t(lane)].spans.size()))
        return {};
    const QRect bar = barRect(lane);
    const StateSpan &s = lanes_[size_t(lane)].spans[size_t(index)];
    const int x0 = xOf(s.start, bar);
    // Every span is at least one pixel wide, so even a very short span can be seen and hovered.
    const int x1 = std::max(x0 + 1, xOf(s.end, bar));
    return QRect(x0, bar.top(), x1 - x0, bar.height());
}

QString TimelineView::toolTipAt(const QPoint &pos) const
{
    for (int lane = 0; lane < int(lanes_.size()); ++lane) {
        if (!barRect(lane).contains(pos))
            continue;
        const auto &spans = lanes_[size_t(lane)].spans;
        for (int i = 0; i < int(spans.size()); ++i) {
            if (spanRect(lane, i).contains(pos)) {
                const StateSpan &s = spans[size_t(i)];
                return stateWord(s.state) + QLatin1Char('\n') + moment(s.start) + QStringLiteral(" - ") + moment(s.end)
                       + QStringLiteral(" (") + FormatHoursMinutes(s.seconds()) + QLatin1Char(')');
            }
        }
    }
    return QString();
}

bool TimelineView::event(QEvent *e)
{
    // Handling ToolTip here gives a text per span. An empty tip hides any tooltip, and the event
    // is still counted as handled.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void TimelineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // With no lanes, or no spans in any lane, from_ stays invalid and a hint text is drawn
    // instead.
    if (lanes_.empty() || !from_.isValid()) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Linha do tempo: pressione \"Resultado\""));
        return;
    }
    // The range at the top: its ends and the day marks.
    const QRect top = barRect(0);
    p.setPen(palette().text().color());
    p.drawText(QRect(top.left(), kMargin, top.width(), 14), Qt::AlignLeft | Qt::AlignVCenter, moment(from_));
    p.drawText(QRect(top.left(), kMargin, top.width(), 14), Qt::AlignRight | Qt::AlignVCenter, moment(to_));
    // Dotted lines mark each day after from_, at the same time of day. They are drawn only when
    // the range is 62 whole days or less.
    const qint64 days = from_.secsTo(to_) / 86400;
    const int lastBottom = barRect(int(lanes_.size()) - 1).bottom();
    if (days <= 62) {
        p.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
        for (QDateTime d = from_.addDays(1); d < to_; d = d.addDays(1)) {
            const int x = xOf(d, top);
            p.drawLine(x, top.top() - 2, x, lastBottom);
        }
    }

    for (int lane = 0; lane < int(lanes_.size()); ++lane) {
        const UnitTimeline &l = lanes_[size_t(lane)];
        const QRect bar = barRect(lane);
        p.setPen(palette().text().color());
        p.drawText(QRect(kMargin, bar.top(), kLabelWidth - 2 * kMargin, bar.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   l.unit + QStringLiteral(" ") + l.name);
        for (int i = 0; i < int(l.spans.size()); ++i) {
            const MachineState st = l.spans[size_t(i)].state;
            // Each span is filled with the colour stateColor names, parsed by QColor::fromString.
            p.fillRect(spanRect(lane, i), QColor::fromString(stateColor(st)));
            // No data is no state: hatched, never a colour of one.
            if (st == MachineState::NoData)
                p.fillRect(spanRect(lane, i), QBrush(palette().mid().color(), Qt::BDiagPattern));
        }
        p.setPen(palette().mid().color());
        p.drawRect(bar.adjusted(0, 0, -1, -1));

        // The legend: the figures of the fields, from the same spans.
        // From the left edge, under the machine's name: the whole width for it.
        int x = kMargin;
        const int y = bar.bottom() + 3;
        for (const LegendItem &item : timelineLegend(l)) {
            // Items with state None are text only and get no swatch.
            if (item.state != MachineState::None) {
                const QRect swatch(x, y + 3, 10, 10);
                p.fillRect(swatch, QColor::fromString(stateColor(item.state)));
                if (item.state == MachineState::NoData)
                    p.fillRect(swatch, QBrush(palette().mid().color(), Qt::BDiagPattern));
                x += 14;
            }
            p.setPen(palette().text().color());
            const int w = fontMetrics().horizontalAdvance(item.text);
            p.drawText(QRect(x, y, w + 2, kLegendHeight - 2), Qt::AlignLeft | Qt::AlignVCenter, item.text);
            // Each item moves x on by its text width plus a 16-pixel gap.
            x += w + 16;
        }
    }
}

} // namespace qm::gui
