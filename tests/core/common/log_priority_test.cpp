// The weight of a message by its code, the journal's "<N>" on each line of a
// text, and the stream JOURNAL_STREAM names.

#include "core/common/log_priority.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(LogPriority, AMessageWeighsByItsCode)
{
    const std::pair<QString, LogPriority> cases[] = {
        {QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E047"),
         LogPriority::Error},
        // The code attached to the last word, a blank after it.
        {QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E051 "),
         LogPriority::Error},
        {QStringLiteral("Selecione uma maquina, ou Tx_Todas (todos os servos)W001"), LogPriority::Warning},
        {QStringLiteral("Selecione uma maquina. W048"), LogPriority::Warning},
        // A code that does not close the text is no code.
        {QStringLiteral("E017 na linha anterior, coleta refeita"), LogPriority::Notice},
        {QStringLiteral("Coleta interrompida. Colete novamente os servos: 1, 2"), LogPriority::Notice},
    };
    for (const auto &[text, priority] : cases)
        EXPECT_EQ(messagePriority(text), priority) << text.toStdString();
}

TEST(LogPriority, EachLineOfATextCarriesItInTheJournalOnly)
{
    const QString text = QStringLiteral("Coleta terminada: 1 de 2 servos coletados\nPrensa 2 (2): nao respondeu");
    EXPECT_EQ(journalText(LogPriority::Warning, text, true),
              "<4>Coleta terminada: 1 de 2 servos coletados\n<4>Prensa 2 (2): nao respondeu");
    EXPECT_EQ(journalText(LogPriority::Error, QStringLiteral("E047"), true), "<3>E047");
    EXPECT_EQ(journalText(LogPriority::Warning, text, false), text);

    EXPECT_TRUE(isJournalStream("8:123456", 8, 123456));
    EXPECT_FALSE(isJournalStream("8:123456", 8, 123457)) << "another file";
    EXPECT_FALSE(isJournalStream("9:123456", 8, 123456)) << "another device";
    EXPECT_FALSE(isJournalStream("", 8, 123456));
    EXPECT_FALSE(isJournalStream("8:123456:7", 8, 123456));
    EXPECT_FALSE(isJournalStream("8:", 8, 0));
}

} // namespace
} // namespace qm
