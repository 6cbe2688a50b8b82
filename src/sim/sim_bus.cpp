/*
 * Implements Port over a SimNetwork. Each call reads the shared Clock and hands that time to the
 * network, so master frames end and reply bytes arrive by simulated line time. open_ gates every
 * I/O call, and the public fail flags make open, purge or write report an error string instead.
 */
#include "sim/sim_bus.h"

namespace qm::sim {

SimBus::SimBus(Clock &clock, SimNetwork &network, QString name)
    : portsPresent{name}, clock_(clock), net_(network), name_(std::move(name))
{
    // Replaces the network's wall clock with this bus's clock, so the units' clocks follow its
    // time.
    net_.wallClock = [this] { return clock_.wallTime(); };
}

bool SimBus::fail(const QString &why)
{
    error_ = why;
    return false;
}

bool SimBus::setPortName(const QString &name)
{
    // Reopens under the new name only if the port was open; that reopen counts in opens() and
    // obeys failOpen.
    const bool wasOpen = open_;
    close();
    name_ = name;
    return wasOpen ? open() : true;
}

bool SimBus::setLineSettings(const LineSettings &s)
{
    line_ = s;
    return true;
}

bool SimBus::open()
{
    if (open_)
        return true;
    if (failOpen)
        return fail(QStringLiteral("dispositivo nao encontrado"));
    open_ = true;
    ++opens_;
    return true;
}

void SimBus::unplug()
{
    // Closes the port and makes every later open fail until failOpen is cleared.
    open_ = false;
    failOpen = true;
}

bool SimBus::purge()
{
    if (!open_)
        return fail(QStringLiteral("porta fechada"));
    if (failPurge)
        return fail(QStringLiteral("erro de entrada e saida"));
    net_.discardArrived(clock_.nowUs());
    return true;
}

int64_t SimBus::bytesWaiting()
{
    if (!open_) {
        fail(QStringLiteral("porta fechada"));
        return -1;
    }
    return net_.arrived(clock_.nowUs());
}

int64_t SimBus::write(const uint8_t *data, int len)
{
    if (!open_ || failWrite) {
        fail(open_ ? QStringLiteral("erro de entrada e saida") : QStringLiteral("porta fechada"));
        return -1;
    }
    net_.transmit(QByteArray(reinterpret_cast<const char *>(data), len), clock_.nowUs(), line_);
    return len;
}

int64_t SimBus::read(uint8_t *data, int maxLen)
{
    if (!open_) {
        fail(QStringLiteral("porta fechada"));
        return -1;
    }
    const QByteArray b = net_.take(maxLen, clock_.nowUs());
    std::copy(b.begin(), b.end(), data);
    return b.size();
}

int64_t SimBus::peek(uint8_t *data, int maxLen)
{
    // Unlike read, this leaves the error string unchanged on a closed port.
    if (!open_)
        return -1;
    const QByteArray b = net_.peek(maxLen, clock_.nowUs());
    std::copy(b.begin(), b.end(), data);
    return b.size();
}

bool SimBus::waitForBytes(int64_t us)
{
    if (!open_)
        return false;
    const int64_t deadline = clock_.nowUs() + us;
    const int before = net_.arrived(clock_.nowUs());
    for (;;) {
        const int64_t now = clock_.nowUs();
        if (net_.arrived(now) > before)
            return true;
        // Sleeps from event to event instead of in fixed steps: once no event comes before the
        // deadline, it sleeps out the rest and checks once more.
        const auto next = net_.nextEventUs(now);
        if (now >= deadline || !next || *next > deadline) {
            clock_.sleepUs(deadline - now);
            return net_.arrived(clock_.nowUs()) > before;
        }
        clock_.sleepUs(*next - now);
    }
}

} // namespace qm::sim
