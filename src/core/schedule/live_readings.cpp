#include "core/schedule/live_readings.h"

#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/device/hour_meter_ops.h"
#include "core/device/registers.h"
#include "core/settings/settings_file.h"
#include "core/station.h"
#include "core/store/live_rows.h"

#include <QRegularExpression>
#include <algorithm>

namespace qm {

namespace {

enum class LiveAnswer { Good, None, PortLost };

// One read of `address` without a word to the operator: the readings run
// unattended every few seconds, and a unit that does not answer is a state.
LiveAnswer liveExchange(Station &s, uint8_t address, uint16_t reg, uint8_t count, int replyLength, int waitMs)
{
    Link &l = s.link;
    const int len = l.setFrame(readRequest(address, reg, count));
    l.RequestedRegister = reg;
    if (!s.port.isOpen()) {
        if (!s.port.open())
            return LiveAnswer::PortLost;
        l.portOpened();
    }
    l.settle(10);
    if (!s.port.purge() || (l.settle(10), !l.writeFrame(len, replyLength))) {
        // Closed, so the next round opens it again and finds the converter back.
        s.port.close();
        return LiveAnswer::PortLost;
    }
    l.awaitReply(waitMs);
    if (!l.readWaiting())
        return LiveAnswer::PortLost;
    const bool good = l.RxCount == replyLength && l.rxCrcOk() && l.FrameBuffer[0] == address && l.FrameBuffer[1] == 3;
    return good ? LiveAnswer::Good : LiveAnswer::None;
}

int64_t liveSeconds(const HourMeterTime &t)
{
    return int64_t(t.hours) * 3600 + t.minutes * 60 + t.seconds;
}

} // namespace

std::optional<int> parseLiveInterval(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v > kLiveMaxSecs)
        return std::nullopt;
    return int(v);
}

std::optional<int> liveIntervalSetting(const QStringList &settingsLines)
{
    const auto text = settings::find(settingsLines, kLiveKey);
    if (!text)
        return kLiveDefaultSecs;
    return parseLiveInterval(text->trimmed());
}

QString liveState(const std::optional<HourTotals> &before, const std::optional<HourTotals> &now)
{
    if (!now)
        return kLiveNoAnswer;
    // A total that went back is a reset hour meter: nothing to compare with.
    if (!before || now->worked < before->worked || now->stopped < before->stopped || now->energized < before->energized)
        return kLiveNoData;
    if (now->worked > before->worked)
        return kLiveWorking;
    if (now->stopped > before->stopped)
        return kLiveStopped;
    if (now->energized == before->energized)
        return kLiveOff;
    // Powered without working is standing still, as the timeline counts it.
    return kLiveStopped;
}

bool LivePoller::wanted(Station &s) const
{
    if (intervalSecs_ <= 0)
        return false;
    return !lastRoundUs_ || s.clock.nowUs() - *lastRoundUs_ >= int64_t(intervalSecs_) * 1000000;
}

LiveRound LivePoller::round(Station &s, const std::function<bool()> &yieldNow)
{
    LiveRound r;
    lastRoundUs_ = s.clock.nowUs();
    const int last = std::min(s.machines.count() - 1, 247);
    r.units = std::max(last, 0);
    auto yielding = [&] {
        if (s.stopRequested || (yieldNow && yieldNow()))
            r.yielded = true;
        return r.yielded;
    };
    // The events' database holds the units' clock offsets and takes the rows.
    const bool dbOpen =
        s.events.open(eventDatabasePath(s.config.databasePath, s.dir)) && s.events.database().reconnectIfLost();
    std::map<int, qint64> offsets;
    if (dbOpen) {
        LiveRows table(s.events.database());
        if (const auto known = table.clockOffsets())
            offsets = *known;
        // A collection since the last round may have set a state's start from
        // the unit's events: kept while the state lasts.
        if (const auto stored = table.read())
            for (const LiveRow &row : *stored) {
                const auto k = known_.find(uint8_t(row.address));
                if (k != known_.end() && row.state == k->second.state && k->second.since == k->second.storedSince)
                    k->second.since = k->second.storedSince = row.since;
            }
    }
    std::vector<LiveRow> rows;
    std::vector<oee::PieceBlock> blocks;
    for (int a = 1; a <= last; ++a) {
        const uint8_t address = uint8_t(a);
        if (yielding())
            break;
        std::optional<HourTotals> totals;
        std::optional<qint64> pieces;
        const LiveAnswer hm = liveExchange(s, address, reg::HourMeter, 2, reg::HourMeterReplyLength, 150);
        if (hm == LiveAnswer::PortLost) {
            r.portLost = true;
            break;
        }
        if (hm == LiveAnswer::Good) {
            const HourMeterBlock b = parseHourMeterBlock(s.link.FrameBuffer.data() + 3);
            totals = HourTotals{liveSeconds(b.worked), liveSeconds(b.stopped), liveSeconds(b.energized)};
        }
        // A unit silent to the first read is not asked again: a silent unit
        // costs the line the most.
        if (hm == LiveAnswer::Good || s.link.RxCount > 0) {
            if (yielding())
                break;
            const LiveAnswer pc = liveExchange(s, address, reg::PieceCounter, 4, 13, 60);
            if (pc == LiveAnswer::PortLost) {
                r.portLost = true;
                break;
            }
            const auto &f = s.link.FrameBuffer;
            if (pc == LiveAnswer::Good)
                pieces = qint64(uint32_t(f[3]) << 24 | uint32_t(f[4]) << 16 | uint32_t(f[5]) << 8 | f[6]);
        }
        const QDateTime wall = s.clock.wallTime();
        const QDateTime unitTime = wall.addSecs(offsets.count(a) ? offsets[a] : 0);
        Known &k = known_[address];
        const QString state = liveState(k.totals, totals);
        if (state != k.state || !k.since.isValid()) {
            if (state == kLiveNoAnswer
                && !appendTextLine(s.dir.logPath(), QStringLiteral("Servo ") + s.machines.name(a)
                                                        + QStringLiteral(" Nao responde a leitura ao vivo ")
                                                        + regionalDateTime(wall)))
                s.op.message(kE031);
            k.state = state;
            k.since = unitTime;
        }
        k.totals = totals;
        // Readings more than three intervals apart are not joined: what
        // happened between them is not known.
        const qint64 gap = std::clamp<qint64>(3 * qint64(intervalSecs_), 90, 86400);
        if (auto block = pieces_.reading(a, oee::wallSeconds(unitTime), pieces, gap))
            blocks.push_back(std::move(*block));
        ++r.read;
        if (totals)
            ++r.answered;
        rows.push_back({a, s.machines.name(a), state, k.since, unitTime, wall.toUTC(), pieces,
                        totals ? std::optional<qint64>(totals->worked) : std::nullopt,
                        totals ? std::optional<qint64>(totals->stopped) : std::nullopt,
                        totals ? std::optional<qint64>(totals->energized) : std::nullopt});
    }
    if (rows.empty())
        return r;
    if (!dbOpen) {
        r.stored = false;
        r.dbError = s.events.lastError().isEmpty() ? s.events.database().lastError() : s.events.lastError();
    } else if (LiveRows table(s.events.database()); !table.write(rows, blocks)) {
        r.stored = false;
        r.dbError = table.lastError();
    } else {
        for (const LiveRow &row : rows)
            known_[uint8_t(row.address)].storedSince = row.since;
    }
    // Told once when the rows stop reaching the database and once when they
    // reach it again: the next round always tries.
    if (r.stored != storing_) {
        storing_ = r.stored;
        const QString line = r.stored
                                 ? QStringLiteral("Leitura ao vivo gravada novamente ")
                                 : QStringLiteral("Leitura ao vivo nao gravada (") + r.dbError + QStringLiteral(") ");
        if (!appendTextLine(s.dir.logPath(), line + regionalDateTime(s.clock.wallTime())))
            s.op.message(kE031);
    }
    return r;
}

} // namespace qm
