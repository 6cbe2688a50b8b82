#pragma once
// The Modbus RTU link: the shared link state, the request routines every
// operation uses, the reply check and the communication error log.
//
// Timing: every wait goes through the station's Clock. In the default mode a
// wait for a reply ends as soon as the reply its request calls for has arrived,
// and a wait that guards the line shrinks to the frame gap; the fixed waits are
// the ceiling. Timing::Fixed keeps every wait at its full length. Frames, their
// order and what is decided from them are the same in both modes.

#include "core/link/modbus_codec.h"

#include <QString>
#include <array>
#include <cstdint>

class QByteArray;

namespace qm {

class Station;

enum class Timing { Adaptive, Fixed };

inline const QString kE031 = QStringLiteral(
    "Verifique se o diretorio /dados ou o arquivo QM_7305Log.txt esta no local correto ou arquivo aberto. E031");
inline const QString kE034 = QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E034");
inline const QString kE035 = QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E035");
inline const QString kE036 = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");
inline const QString kE037 = QStringLiteral(
    "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E037");

namespace commflag {
constexpr uint8_t Crc = 1;
constexpr uint8_t NoResponse = 2;
constexpr uint8_t Length = 4;
} // namespace commflag

class Link {
public:
    Link(Station &station, Timing timing);

    // Shared link state.
    std::array<uint8_t, 256> FrameBuffer{};
    uint8_t RxCount = 0;
    uint8_t CommErrorFlags = 0;
    bool ReplyCrcFailed = false;
    int32_t RequestedRegister = 0;

    Timing timing() const { return timing_; }
    void setTiming(Timing t) { timing_ = t; }

    // The shared request routines.
    void BuildReadRequest(int32_t start, uint8_t count);
    bool BroadcastConfigWrite(uint8_t config);
    bool WriteRegisterPair(uint32_t value, uint8_t reg);
    bool SendReadRequest(uint8_t reg, uint8_t count);
    // Reads the reply into FrameBuffer and checks it. Returns true only for a reply
    // the caller may use: no port failure (E037), no flag raised.
    bool ReceiveReadReply();

    void LogCrcError();
    void LogNoResponse();
    void LogLengthError();
    bool AppendLogLine(const QString &line);

    // Building blocks for operations that build their own frames.
    // Copies `frame` into FrameBuffer from offset 0; returns its length.
    int setFrame(const QByteArray &frame);
    // Opens the port unless it is open. On failure shows `failure`, or the
    // general error report with the port's own error text when it is empty.
    bool openPort(const QString &failure = QString());
    // The port was opened afresh (here or by an operation that opens it
    // itself): the first request after it drains the line, since a unit may
    // still be answering a master that held the port before (one killed
    // mid-exchange) and would answer that request late.
    void portOpened() { drainFirst_ = true; }
    // The exchange's opening steps on an open port: wait `beforeMs`, empty both
    // queues, wait `afterMs`, write FrameBuffer[0, len). A purge or write the port
    // refuses shows `failure` (or the general error report) and returns false.
    bool transmit(int len, int beforeMs, int afterMs, const QString &failure = QString());
    // Writes FrameBuffer[0, len) and notes what reply it calls for; `replyLength`
    // overrides the length the request implies (a unit that answers a read with
    // more than it asked). False on failure.
    bool writeFrame(int len, int replyLength = -1);
    // The general error report of a port operation ("abrir", "ler", ...).
    void reportPortError(const QString &verb);
    // Whether a port operation failed since the last call (open, purge, write,
    // read): the converter is gone or in error, and a walk over units stops.
    // A purge, write or read that fails also closes the port, so that the next
    // operation opens it again.
    bool portFailed() const { return portFailed_; }
    bool takePortFailure()
    {
        const bool f = portFailed_;
        portFailed_ = false;
        return f;
    }
    // A wait that guards the line (before or after a write, after a read).
    void settle(int ms);
    // Reads and drops what comes until no byte has arrived for the quiet interval
    // (at most the drain limit, so a babbling line cannot hang a run). A reply a
    // unit gave late is read here and never taken for a later request. Returns
    // the bytes dropped, -1 when the port failed. A request to a unit whose last
    // request went unanswered drains first by itself (writeFrame).
    int64_t drainLine();
    // The silence that ends a drain, and the longest a drain lasts: the line time
    // of a full chunk reply (255 characters), and eight of them.
    int64_t drainQuietUs() const;
    int64_t drainLimitUs() const { return 8 * drainQuietUs(); }
    // A wait for the reply of the frame last written.
    void awaitReply(int ms);
    // Takes what is waiting. Whole, intact frames that do not answer the request
    // last written (late replies, frames for other units) are discarded; the
    // reply, or what is left, goes into FrameBuffer from offset 0 and RxCount
    // counts it. False when the port could not be asked or read (RxCount is then 0).
    bool readWaiting();
    bool rxCrcOk() const;
    // How the bytes read last stand against the request written last.
    ReplyCheck replyCheck() const { return check_; }
    // The reply is the one the request calls for and may be used.
    bool replyGood() const { return check_ == ReplyCheck::Good; }
    ParsedReply reply() const;
    // Stray bytes discarded since the station started (late or foreign frames).
    int64_t strayBytes() const { return strayBytes_; }
    // The CRC of the request in FrameBuffer[0, len - 2).
    uint16_t frameCrc(int len) const;
    // The status lines of a reply too short to be one: the byte count and the verdict.
    void showShortReply(const QString &verdict);

private:
    void logFailure(uint8_t flag, const QString &what);
    void portLost();

    Station &s_;
    Timing timing_;
    ReplyShape expect_;
    ReplyCheck check_ = ReplyCheck::Missing;
    int64_t strayBytes_ = 0;
    bool portFailed_ = false;
    // When the line was last busy (a frame sent or a reply taken): the next
    // frame must keep the frame gap after it.
    int64_t lineBusyUntilUs_ = 0;
    // A request to this unit went unanswered (missing, short or corrupt reply):
    // its reply may still come and would look like the reply to the next request
    // of the same shape. Until a drain after an answered request finds the line
    // quiet, every request to the unit drains the line first. Replies carry the
    // unit's address, so requests to other units need no drain.
    bool drainFirst_ = true;
    int unsureAddress_ = -1;
    bool answeredSinceDrain_ = false;
};

} // namespace qm
