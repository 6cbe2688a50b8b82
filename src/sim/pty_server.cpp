#include "sim/pty_server.h"

#include "core/common/clock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qm::sim {

PtyServer::PtyServer(SimNetwork &network) : net_(network) {}

PtyServer::~PtyServer()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool PtyServer::start(QString *error)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    // Holding the slave side open keeps the master readable between clients; raw
    // mode keeps the tty from echoing or editing the frames.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyServer::run(const std::function<bool()> &stop)
{
    SystemClock clock;
    net_.wallClock = [] { return QDateTime::currentDateTime(); };
    // A pseudo-terminal has no line of its own: the master is taken to speak
    // the units' settings, and the units' replies are paced by their line time.
    char buf[512];
    while (!stop()) {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 1);
        const int64_t now = clock.nowUs();
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                net_.transmit(QByteArray(buf, int(n)), now, net_.unitLine);
        }
        const QByteArray out = net_.take(4096, clock.nowUs());
        if (!out.isEmpty()) {
            qsizetype off = 0;
            while (off < out.size()) {
                const ssize_t w = ::write(master_, out.constData() + off, size_t(out.size() - off));
                if (w <= 0)
                    break;
                off += w;
            }
        }
    }
}

} // namespace qm::sim
