#include "core/link/serial_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <map>
#include <mutex>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

// The reason a port operation failed, in the operators' language: Qt's own
// texts are the system's, in English.
QString reason(const QSerialPort &p)
{
    switch (p.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("dispositivo nao encontrado");
    case QSerialPort::PermissionError:
        return QStringLiteral("permissao negada: o usuario precisa estar no grupo dialout "
                              "(depois de incluido, saia e entre de novo na sessao)");
    case QSerialPort::OpenError:
        return QStringLiteral("a porta ja esta aberta");
    case QSerialPort::NotOpenError:
        return QStringLiteral("porta fechada");
    case QSerialPort::WriteError:
        return QStringLiteral("falha ao escrever no dispositivo");
    case QSerialPort::ReadError:
        return QStringLiteral("falha ao ler do dispositivo");
    case QSerialPort::ResourceError:
        return QStringLiteral("o dispositivo deixou de responder ou foi desconectado");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("operacao nao suportada pelo dispositivo");
    case QSerialPort::TimeoutError:
        return QStringLiteral("tempo esgotado");
    case QSerialPort::NoError:
    case QSerialPort::UnknownError:
        break;
    }
    return QStringLiteral("erro do dispositivo (%1)").arg(p.errorString());
}

enum class Take { Taken, InUse, Failed, NotLocked };

#ifdef Q_OS_UNIX
// The devices this process holds. One descriptor per node carries the flock,
// shared by the port that has the device open and by the holds on it, so that
// the service's own hold never locks its own port out (a second flock on
// another descriptor of the same node would be refused, even in one process).
struct HeldDevice {
    int fd = -1;
    int holds = 0;
    const void *openBy = nullptr; // the port that has it open
};

std::mutex heldDevicesMutex;
std::map<QString, HeldDevice> heldDevices;
#endif

// Takes `node` for the port `owner`, or as a hold when `owner` is null. A
// second port of this process is refused as another program would be: it
// would be a second master all the same.
Take takeDevice(const QString &node, const void *owner, QString *error)
{
#ifdef Q_OS_UNIX
    if (node.isEmpty())
        return Take::NotLocked; // no such device: opening the port says so
    const std::lock_guard<std::mutex> guard(heldDevicesMutex);
    auto it = heldDevices.find(node);
    if (it == heldDevices.end()) {
        const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A terminal another program opened for itself alone (TIOCEXCL)
            // is busy; anything else, opening the port reports.
            return errno == EBUSY ? Take::InUse : Take::NotLocked;
        }
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK)
                return Take::InUse;
            *error = QStringLiteral("Falha ao travar o dispositivo %1: %2")
                         .arg(node, QString::fromLocal8Bit(std::strerror(e)));
            return Take::Failed;
        }
        it = heldDevices.emplace(node, HeldDevice{fd}).first;
    }
    HeldDevice &d = it->second;
    if (!owner) {
        ++d.holds;
    } else if (d.openBy && d.openBy != owner) {
        return Take::InUse;
    } else {
        d.openBy = owner;
    }
    return Take::Taken;
#else
    Q_UNUSED(node);
    Q_UNUSED(owner);
    Q_UNUSED(error);
    return Take::NotLocked;
#endif
}

void giveDevice(const QString &node, const void *owner)
{
#ifdef Q_OS_UNIX
    const std::lock_guard<std::mutex> guard(heldDevicesMutex);
    const auto it = heldDevices.find(node);
    if (it == heldDevices.end())
        return;
    HeldDevice &d = it->second;
    if (!owner && d.holds > 0)
        --d.holds;
    else if (owner && d.openBy == owner)
        d.openBy = nullptr;
    if (!d.openBy && d.holds == 0) {
        ::close(d.fd); // the lock goes with the last descriptor
        heldDevices.erase(it);
    }
#else
    Q_UNUSED(node);
    Q_UNUSED(owner);
#endif
}

} // namespace

QString deviceNode(const QString &name)
{
    if (name.isEmpty())
        return QString();
    return QFileInfo(QDir::isAbsolutePath(name) ? name : QStringLiteral("/dev/") + name).canonicalFilePath();
}

DeviceHold::DeviceHold(const QString &name) : node_(deviceNode(name))
{
    switch (takeDevice(node_, nullptr, &error_)) {
    case Take::Taken:
        held_ = true;
        return;
    case Take::NotLocked:
        held_ = true;
        break;
    case Take::InUse:
        inUse_ = true;
        error_ = kPortInUse.arg(node_);
        break;
    case Take::Failed:
        break;
    }
    node_.clear();
}

DeviceHold::~DeviceHold()
{
    if (!node_.isEmpty())
        giveDevice(node_, nullptr);
}

QString defaultStableNameDir()
{
    const QString dir = qEnvironmentVariable("QM7305_SERIAL_BY_ID");
    return dir.isEmpty() ? QStringLiteral("/dev/serial/by-id") : dir;
}

std::vector<StablePortName> stablePortNames(const QString &dir)
{
    std::vector<StablePortName> names;
    if (dir.isEmpty())
        return names;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : entries) {
        if (!link.isSymLink())
            continue;
        // A link left behind by a device that is gone leads nowhere.
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty())
            names.push_back({link.absoluteFilePath(), device});
    }
    return names;
}

SerialPort::SerialPort(QString stableNameDir) : stableDir_(std::move(stableNameDir)) {}
SerialPort::~SerialPort()
{
    close();
}

QSerialPort &SerialPort::port() const
{
    if (!port_)
        port_ = std::make_unique<QSerialPort>();
    return *port_;
}

QString SerialPort::portName() const
{
    return name_;
}

bool SerialPort::setPortName(const QString &name)
{
    const bool wasOpen = isOpen();
    if (wasOpen)
        close();
    name_ = name;
    return wasOpen ? open() : true;
}

bool SerialPort::setLineSettings(const LineSettings &s)
{
    settings_ = s;
    return isOpen() ? applySettings() : true;
}

bool SerialPort::applySettings()
{
    QSerialPort &p = port();
    const auto parity = settings_.parity == Parity::Even  ? QSerialPort::EvenParity
                        : settings_.parity == Parity::Odd ? QSerialPort::OddParity
                                                          : QSerialPort::NoParity;
    const bool ok = p.setBaudRate(settings_.baudRate) && p.setDataBits(QSerialPort::Data8) && p.setParity(parity)
                    && p.setStopBits(settings_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
                    && p.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        error_ = reason(p);
    return ok;
}

bool SerialPort::open()
{
    QSerialPort &p = port();
    if (p.isOpen())
        return true;
    releaseDevice();
    inUse_ = false;
    // The device is taken before it is opened, so that a second master never
    // gets as far as touching the line.
    const QString node = deviceNode(name_);
    switch (takeDevice(node, this, &error_)) {
    case Take::InUse:
        inUse_ = true;
        error_ = kPortInUse.arg(node);
        return false;
    case Take::Failed:
        return false;
    case Take::Taken:
        lockedNode_ = node;
        break;
    case Take::NotLocked:
        break;
    }
    // A name that is not a device path is looked up among the ports present.
    // An error left by a device that vanished must not follow the port into
    // its next use.
    p.clearError();
    p.setPortName(name_);
    if (!p.open(QIODevice::ReadWrite)) {
        error_ = reason(p);
#ifdef Q_OS_WIN
        // Windows opens a serial port for one program at a time: a port
        // another program holds is refused as an access error.
        if (p.error() == QSerialPort::PermissionError) {
            inUse_ = true;
            error_ = kPortInUse.arg(name_);
        }
#endif
        releaseDevice();
        return false;
    }
    // The line stays passive: the converter does its own direction switching.
    p.setDataTerminalReady(false);
    p.setRequestToSend(false);
    if (!applySettings()) {
        p.close();
        releaseDevice();
        return false;
    }
    return true;
}

void SerialPort::close()
{
    if (port_ && port_->isOpen())
        port_->close();
    releaseDevice();
}

void SerialPort::releaseDevice()
{
    if (lockedNode_.isEmpty())
        return;
    giveDevice(lockedNode_, this);
    lockedNode_.clear();
}

bool SerialPort::isOpen() const
{
    return port_ && port_->isOpen();
}

bool SerialPort::purge()
{
    if (!isOpen()) {
        error_ = QStringLiteral("porta fechada");
        return false;
    }
    // Drain what the OS already holds so that it is really discarded.
    port_->waitForReadyRead(0);
    port_->readAll();
    if (!port_->clear(QSerialPort::AllDirections)) {
        error_ = reason(*port_);
        return false;
    }
    return true;
}

bool SerialPort::purgeOutput()
{
    if (!isOpen()) {
        error_ = QStringLiteral("porta fechada");
        return false;
    }
    if (!port_->clear(QSerialPort::Output)) {
        error_ = reason(*port_);
        return false;
    }
    return true;
}

int64_t SerialPort::bytesWaiting()
{
    if (!isOpen() || port_->error() == QSerialPort::ResourceError) {
        error_ = isOpen() ? reason(*port_) : QStringLiteral("porta fechada");
        return -1;
    }
    port_->waitForReadyRead(0);
    return port_->bytesAvailable();
}

int64_t SerialPort::write(const uint8_t *data, int len)
{
    if (!isOpen()) {
        error_ = QStringLiteral("porta fechada");
        return -1;
    }
    const qint64 n = port_->write(reinterpret_cast<const char *>(data), len);
    if (n < 0) {
        error_ = reason(*port_);
        return -1;
    }
    // Write time-out as the line was designed: 100 ms a byte plus one second.
    if (!port_->waitForBytesWritten(100 * len + 1000)) {
        error_ = reason(*port_);
        return -1;
    }
    return n;
}

int64_t SerialPort::read(uint8_t *data, int maxLen)
{
    if (!isOpen()) {
        error_ = QStringLiteral("porta fechada");
        return -1;
    }
    port_->waitForReadyRead(0);
    const qint64 n = port_->read(reinterpret_cast<char *>(data), maxLen);
    if (n < 0)
        error_ = reason(*port_);
    return n;
}

int64_t SerialPort::peek(uint8_t *data, int maxLen)
{
    if (!isOpen())
        return -1;
    return port_->peek(reinterpret_cast<char *>(data), maxLen);
}

bool SerialPort::waitForBytes(int64_t us)
{
    if (!isOpen())
        return false;
    const qint64 before = port_->bytesAvailable();
    const int ms = int(std::max<int64_t>(1, (us + 999) / 1000));
    port_->waitForReadyRead(ms);
    return port_->bytesAvailable() > before;
}

QString SerialPort::errorString() const
{
    return error_;
}

QStringList SerialPort::availablePorts() const
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    for (const StablePortName &n : stablePortNames(stableDir_))
        names << n.path;
    return names;
}

QString SerialPort::stableName(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    // A kernel name as the system lists it ("ttyUSB0") lies under /dev.
    const QFileInfo given(QDir::isAbsolutePath(name) ? name : QStringLiteral("/dev/") + name);
    const QString device = given.canonicalFilePath();
    if (device.isEmpty())
        return QString();
    for (const StablePortName &n : stablePortNames(stableDir_))
        if (n.path == given.absoluteFilePath() || n.device == device)
            return n.path;
    return QString();
}

} // namespace qm
