/*
 * Models the line in microseconds. transmit gathers master bytes into one pending frame, and
 * advance closes that frame once a frame gap of silence has passed. dispatch then turns the units'
 * answers into reply bytes stamped with arrival times. arrived, peek and take each call advance
 * first and read only bytes whose time has come, while nextEventUs tells a waiting caller when to
 * look again.
 */
#include "sim/sim_network.h"

namespace qm::sim {

SimNetwork::SimNetwork(int units)
{
    for (int a = 1; a <= units; ++a)
        addUnit(uint8_t(a));
}

SimUnit &SimNetwork::addUnit(uint8_t address)
{
    // Addresses are not checked for duplicates: unit() returns the first match, and duplicates
    // answer together in dispatch.
    units_.push_back(std::make_unique<SimUnit>(address));
    units_.back()->line = unitLine;
    return *units_.back();
}

void SimNetwork::removeUnits(size_t keep)
{
    // Destroys the units past `keep`; pointers to them from unit() or addUnit become invalid.
    if (units_.size() > keep)
        units_.resize(keep);
}

SimUnit *SimNetwork::unit(uint8_t address)
{
    for (auto &u : units_)
        if (u->address() == address)
            return u.get();
    return nullptr;
}

void SimNetwork::configureUnits(uint8_t config)
{
    for (auto &u : units_)
        u->takeConfig(config);
}

void SimNetwork::fillLoggers(int days, uint32_t seed)
{
    const QDateTime wall = wallClock();
    for (auto &u : units_)
        u->fillLogger(wall, days, seed + u->address());
}

void SimNetwork::prepareDemo(int days)
{
    for (auto &u : units_)
        prepareDemoUnit(*u, days);
}

void SimNetwork::prepareDemoUnit(SimUnit &u, int days)
{
    const QDateTime wall = wallClock();
    // The clock is set from 3 days, 2 h 17 min plus one second per address before wall time; seed
    // 7305 plus the address gives each unit its own script.
    u.setClock(wall.addSecs(-3 * 86400 - 2 * 3600 - 17 * 60 - u.address()), wall);
    u.fillLogger(wall, days, 7305 + u.address());
}

void SimNetwork::transmit(const QByteArray &bytes, int64_t tUs, const LineSettings &masterLine)
{
    // Closes an earlier frame first if its silence has already passed.
    advance(tUs);
    const int64_t ct = masterLine.charTimeUs();
    // A continuation keeps the settings of the frame's first bytes. Example: 1000 us per
    // character, a frame ending at 10000 and a 3500 us gap; two bytes sent at 12000 move the end
    // to 14000.
    if (pending_ && tUs < pending_->lastByteEndUs + masterLine.frameGapUs()) {
        // No silence in between: the bytes continue the same frame.
        pending_->bytes += bytes;
        pending_->lastByteEndUs = std::max(pending_->lastByteEndUs, tUs) + ct * bytes.size();
        return;
    }
    pending_ = PendingFrame{bytes, tUs + ct * bytes.size(), masterLine};
}

void SimNetwork::advance(int64_t nowUs)
{
    if (pending_ && nowUs >= pending_->lastByteEndUs + pending_->line.frameGapUs()) {
        const PendingFrame f = *pending_;
        pending_.reset();
        dispatch(f);
        if (onHandled)
            onHandled(f.bytes);
    }
}

namespace {
bool sameLine(const LineSettings &a, const LineSettings &b)
{
    // Data bits are not compared.
    return a.baudRate == b.baudRate && a.parity == b.parity && a.stopBits == b.stopBits;
}
} // namespace

void SimNetwork::dispatch(const PendingFrame &f)
{
    sentFrames.push_back(f.bytes);
    if (onFrame)
        onFrame(f.bytes);
    const QDateTime wall = wallClock();
    struct Reply {
        QByteArray bytes;
        int64_t startUs;
        int64_t charUs;
        SimUnit *unit;
    };
    std::vector<Reply> replies;
    for (auto &u : units_) {
        // Characters sent at other settings reach the unit garbled: it hears nothing.
        if (!sameLine(f.line, u->line))
            continue;
        // The unit's settings before the frame: a configuration it takes from
        // this frame holds from the next one on.
        const LineSettings heardAt = u->line;
        const auto reply = u->handle(f.bytes, wall);
        if (!reply)
            continue;
        const int64_t frameEnd = f.lastByteEndUs + heardAt.frameGapUs();
        const QByteArray lead = u->turnaroundByte ? QByteArray(1, char(*u->turnaroundByte)) : QByteArray();
        int64_t startUs = frameEnd + turnaroundUs + u->replyDelayUs();
        // sendingUntilUs past this frame's last byte means the unit's earlier reply is still going
        // out.
        if (u->sendingUntilUs > f.lastByteEndUs)
            startUs = std::max(startUs, u->sendingUntilUs + busyTurnaroundUs);
        replies.push_back({lead + *reply, startUs, heardAt.charTimeUs(), u.get()});
    }
    if (replies.empty())
        return;
    // Two units with one address answer at once: their characters collide.
    Reply out = replies.front();
    for (size_t i = 1; i < replies.size(); ++i) {
        const QByteArray &other = replies[i].bytes;
        if (other.size() > out.bytes.size())
            out.bytes.resize(other.size(), '\0');
        for (qsizetype k = 0; k < other.size(); ++k)
            out.bytes[k] = char(out.bytes[k] ^ other[k] ^ 0xA5);
        out.startUs = std::min(out.startUs, replies[i].startUs);
    }
    if (turnaroundByte)
        out.bytes.prepend(char(*turnaroundByte));
    // A reply never starts before earlier replies leave the line, which keeps replies_ in time
    // order.
    int64_t t = std::max(out.startUs, lineFreeUs_);
    if (noisePercent > 0 && int(noise() % 100) < noisePercent) {
        // The max guards against a zero noiseBurstMax, which would divide by zero.
        const int n = 1 + int(noise() % uint32_t(std::max(1, noiseBurstMax)));
        for (int i = 0; i < n; ++i) {
            t += out.charUs;
            replies_.push_back({char(noise() & 0xFF), t});
        }
        // Silence between the burst and the reply: they are separate frames.
        t += 4 * out.charUs;
    }
    for (char c : out.bytes) {
        t += out.charUs;
        replies_.push_back({c, t});
    }
    // This counts the turnaround byte but not the noise.
    replyBytes += out.bytes.size();
    lineFreeUs_ = t;
    // Every unit that answered stays busy until the combined reply ends.
    for (const Reply &r : replies)
        r.unit->sendingUntilUs = t;
}

int SimNetwork::arrived(int64_t nowUs)
{
    advance(nowUs);
    int n = 0;
    for (const RxByte &b : replies_) {
        // replies_ is in time order, so the count can stop at the first future byte.
        if (b.atUs > nowUs)
            break;
        ++n;
    }
    return n;
}

QByteArray SimNetwork::peek(int maxLen, int64_t nowUs)
{
    const int n = std::min(arrived(nowUs), maxLen);
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(replies_[size_t(i)].byte);
    return out;
}

QByteArray SimNetwork::take(int maxLen, int64_t nowUs)
{
    QByteArray out = peek(maxLen, nowUs);
    replies_.erase(replies_.begin(), replies_.begin() + out.size());
    return out;
}

void SimNetwork::discardArrived(int64_t nowUs)
{
    take(arrived(nowUs), nowUs);
}

std::optional<int64_t> SimNetwork::nextEventUs(int64_t nowUs) const
{
    std::optional<int64_t> next;
    if (pending_)
        next = pending_->lastByteEndUs + pending_->line.frameGapUs();
    for (const RxByte &b : replies_) {
        if (b.atUs <= nowUs)
            continue;
        if (!next || b.atUs < *next)
            next = b.atUs;
        break;
    }
    return next;
}

} // namespace qm::sim
