#pragma once
// Settings the units take from a broadcast: the slave address of the one unit
// connected (register 6), and the line configuration every unit shares with the
// PC (register 10: baud rate, character format, daylight-saving mode).

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qm {

class Station;

inline const QString kW029 = QStringLiteral("Selecione uma maquina. W029");
inline const QString kW030 = QStringLiteral("Endereco zero nao e valido para esta operacao. W030");
inline const QString kW032 = QStringLiteral("Acao cancelada. Endereco nao foi alterado. W032");
inline const QString kW033 =
    QStringLiteral("Tem que ser um Numero de 1 a 247. \"Entre com o Numero do Endereco \". W033");
inline const QString kW034 = QStringLiteral("Verifique se o endereco esta correto na caixa \"colorida\". W034");
inline const QString kW036 = QStringLiteral("Endereco somente de 1 a 247. W036");
inline const QString kW049Baud = QStringLiteral("Selecione somente 9600 ou 19200. W049");
inline const QString kAddressCaption = QStringLiteral("Endereco do Servo");
inline const QString kAddressPrompt = QStringLiteral("Entre com um numero entre 1 a 247");
inline const QString kAddressQuestion = QStringLiteral(
    "!!!CUIDADO COM ESTA OPERACAO !!!  Somente um servo podera estar energizado (ou ligado ao PC).  Se estiver com "
    "mais de um servo (aparelho QM-7305) ligado, TODOS passam a ter o mesmo endereco.  A rede nao vai funcionar.   "
    "Continuar para mudar endereco do servo ?");
inline const QString kBaudQuestion = QStringLiteral(
    "Foi selecionado uma outra velocidade de transmissao de dados na rede. Apos confirmacao, TODOS OS SERVOS serao "
    "reconfigurados. Para nao alterar clique em No ou Cancel");
inline const QString kParityQuestion = QStringLiteral(
    "Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique "
    "em No ou Cancel");
inline const QString kDstQuestion =
    QStringLiteral("Modificar configuracao horario de verao ?  Sera alterado em todos os Servos.");
inline const QString kAddressYellow = QStringLiteral("#e4e000"); // RGB 228, 224, 0

// The 11-byte frame that gives the unit(s) on the line `address`: register 6 of
// address 0, one register announced, byte count 0, then the two data bytes.
QByteArray addressFrame(uint8_t address);

// Shows the state held in ConfigByte and CurrentBaudRate in the controls: the
// baud list, the format radio buttons, "Horario Verao".
void showLineConfig(Station &s);

// "Mudar Endereco".
bool Button12Click(Station &s);
// A rate was chosen in `ComComboBaud` (its entry index).
bool ComComboBaudChange(Station &s, int entry);
// The format radio buttons: 8N2, 8O1, 8E1, 8N1.
bool RadioButton1MouseDown(Station &s);
bool RadioButton2MouseDown(Station &s);
bool RadioButton3MouseDown(Station &s);
bool RadioButton4MouseDown(Station &s);
// "Horario Verao".
bool CheckBox1MouseDown(Station &s);

} // namespace qm
