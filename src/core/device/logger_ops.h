#pragma once
// The units' data logger: its size (register 4), the download replies, and the
// command that empties it (register 12).

#include <QString>
#include <cstdint>

namespace qm {

class Station;

inline const QString kW051 = QStringLiteral("Selecione uma maquina. W051");
inline const QString kE052Logger = QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. E052");
// The size read's port message (another text than the log file's E031).
inline const QString kE031Port = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E031");
inline const QString kW004 = QStringLiteral("Selecione uma maquina. W004");
inline const QString kClearAllQuestion =
    QStringLiteral("CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?");
inline const QString kClearQuestion = QStringLiteral("Deletar Datalogger, do servo com endereco ");

inline const QString kProgressBar = QStringLiteral("ProgressBar1");

// Events the logger holds as the operator counts them: 8190 bytes in 6-byte events.
constexpr int kLoggerEvents = 1365;
// The most a download can fetch: 33 chunks of 125 registers.
constexpr int kMaxLoggerBytes = 8250;

// Sends the unit command built in FrameBuffer[0, len) on an open port and reads
// the answer: the request's CRC in Edit1 and Edit2, then the texts of a missing
// answer. Only the unit's echo of the write (function 0x10, 8 bytes, CRC good)
// confirms the command; any other frame of 4 bytes or more is Bad.
enum class CommandAnswer { NotSent, None, Bad, Good };
CommandAnswer ExchangeUnitCommand(Station &s, int len);
// The status lines of a unit whose logger was just emptied.
void showLoggerEmptied(Station &s, const QString &label1, const QString &edit1);

// Asks the current unit how many bytes its logger holds (LoggerByteCount).
// True when a well-formed size reply arrived.
bool ReadDataLoggerSize(Station &s);
// Reads and checks the reply of a read request already sent, acting on it by
// RequestedRegister: the size read stores the size, a chunk read copies its
// data into LoggerImage. True only for a whole read reply of `expectedLength`
// bytes with a good CRC.
bool ReceiveLoggerReply(Station &s, int expectedLength);
// Sends the clear command to the current unit (0 = all units). True when a unit confirmed it.
bool ClearDataLogger(Station &s);

// "Bytes no Datalogger".
bool Button4Click(Station &s);
// "Limpa DataLogger".
bool btRstDataLoggerClick(Station &s);

} // namespace qm
