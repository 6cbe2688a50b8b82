#pragma once
// The piece counter of the units (registers 8 and 9, 32 bits, high half first).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace qm {

class Station;

inline const QString kW003 = QStringLiteral("Selecione uma maquina. W003");
inline const QString kW040 = QStringLiteral("Selecione uma maquina. W040");
inline const QString kW041 = QStringLiteral("Tem certeza que quer alterar todos os servos?. W041");
inline const QString kW042 = QStringLiteral("Numero de Pecas sem alteracao. W042");
inline const QString kW044 = QStringLiteral("Tem que ser um Numero entre 0 a 4.294.967.295. W044");
inline const QString kW045 = QStringLiteral("Valor acima do permitido (4.294.967.295). W045");
inline const QString kE027 =
    QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027");
inline const QString kPieceCountCaption = QStringLiteral("Quantidade de Pecas");
inline const QString kPieceCountPrompt = QStringLiteral("Valor entre 0 e 4.294.967.295");

// The 13-byte request that sets the counter of `address` (0 = all units).
QByteArray pieceCounterSetFrame(uint8_t address, uint32_t count);

// How an operator's answer reads as a new count.
enum class CountInput { Empty, NotANumber, TooLarge, Ok };
CountInput parsePieceCount(const QString &text, uint32_t *value);

// Reads the counter of the current unit into PieceCount. True only when a
// well-formed reply arrived; otherwise PieceCount keeps its value.
bool ReadPieceCounter(Station &s);
// "Atualizar": shows the count of the current unit in Edit5.
bool btAtualizaPecasClick(Station &s);
// "Alterar Pcs": asks for a new count and sets it (or that of all units).
bool Button16Click(Station &s);
// The mouse goes down on "Autaliza Contador": stores the state the box is about to take.
bool ckbAtualizaContadorMouseDown(Station &s);

} // namespace qm
