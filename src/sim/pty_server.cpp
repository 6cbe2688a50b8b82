#include "sim/pty_server.h"

#include "core/common/clock.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qm::sim {

namespace {

int baudOf(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace

PtyServer::PtyServer(SimNetwork &network) : net_(network) {}

LineSettings PtyServer::clientLine() const
{
    // Master and slave of a pseudo-terminal share one set of terminal settings:
    // what the program set on its side is the line it speaks.
    termios t{};
    if (::tcgetattr(master_, &t) != 0)
        return net_.unitLine;
    LineSettings line;
    line.baudRate = baudOf(::cfgetospeed(&t));
    line.parity = !(t.c_cflag & PARENB) ? Parity::None : (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    const tcflag_t size = t.c_cflag & CSIZE;
    line.dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return line;
}

PtyServer::~PtyServer()
{
    stop();
}

void PtyServer::closeTerminal()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

bool PtyServer::start(QString *error)
{
    auto fail = [&] {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        closeTerminal();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail();
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    // Holding the slave side open keeps the master readable between clients; raw
    // mode keeps the tty from echoing or editing the frames.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        return fail();
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return placeLink(error);
}

bool PtyServer::setLinkPath(const QString &path, QString *error)
{
    if (!link_.isEmpty() && link_ != path)
        QFile::remove(link_);
    link_ = path;
    return serving() ? placeLink(error) : true;
}

bool PtyServer::placeLink(QString *error)
{
    if (link_.isEmpty())
        return true;
    // Made beside it and renamed over it, so that the name never leads nowhere
    // while the link moves.
    const QString fresh = link_ + QStringLiteral(".new");
    QFile::remove(fresh);
    if (!QFile::link(path_, fresh)
        || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link_).constData()) != 0) {
        if (error)
            *error = QStringLiteral("link %1: %2").arg(link_, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(fresh);
        return false;
    }
    return true;
}

void PtyServer::stop()
{
    // As a converter pulled out: its name goes with it.
    if (!link_.isEmpty())
        QFile::remove(link_);
    closeTerminal();
}

bool PtyServer::restart(QString *error)
{
    stop();
    return start(error);
}

void PtyServer::run(const std::function<bool()> &stop)
{
    SystemClock clock;
    net_.wallClock = [] { return QDateTime::currentDateTime(); };
    // The program's frames are taken at the settings of its terminal, which the
    // units may or may not share; their replies are paced by their line time.
    char buf[512];
    while (!stop()) {
        if (!serving()) {
            // Pulled: nobody hears what the units still send.
            ::poll(nullptr, 0, 1);
            net_.take(4096, clock.nowUs());
            continue;
        }
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 1);
        const int64_t now = clock.nowUs();
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                net_.transmit(QByteArray(buf, int(n)), now, clientLine());
        }
        const QByteArray out = net_.take(4096, clock.nowUs());
        // The network's callbacks may have pulled the terminal just now.
        if (!out.isEmpty() && serving()) {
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
