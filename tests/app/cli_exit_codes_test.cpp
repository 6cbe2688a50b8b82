// qm7305-cli as scripts use it: exit code 0 only when the command did what it
// was asked, for one success and one failure of each group of commands.

#include "support/qt_print.h"
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

int runCli(const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(CliExitCodes, ZeroOnlyOnSuccessForEveryGroup)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    ASSERT_EQ(runCli({QStringLiteral("init"), QStringLiteral("--dados"), dados}), 0);

    struct Case {
        const char *what;
        QStringList args;
        int code;
    } cases[] = {
        {"clock read of a unit present", {"clock", "read", "1"}, 0},
        {"clock read of a silent address", {"clock", "read", "3"}, 1},
        {"counter read", {"counter", "read", "2"}, 0},
        {"counter read of a silent address", {"counter", "read", "4"}, 1},
        {"logger size", {"logger", "size", "1"}, 0},
        {"logger size of all units", {"logger", "size", "0"}, 1},
        {"collect", {"collect", "--units", "1,2"}, 0},
        {"collect with a silent unit", {"collect", "--units", "1,3"}, 1},
        {"machines list", {"machines", "list"}, 0},
        {"machines remove of an address beyond the list", {"machines", "remove", "99"}, 1},
        {"ports", {"ports"}, 0},
        {"ports with a stray word", {"ports", "todas"}, 2},
        {"schedule show", {"schedule", "show"}, 0},
        {"an unknown command", {"relogio"}, 2},
    };
    for (const Case &c : cases) {
        QString out;
        const int code = runCli(QStringList{"--dados", dados, "--port", "SIM", "--sim-units", "2"} + c.args, &out);
        EXPECT_EQ(code, c.code) << c.what << "\n" << out.toStdString();
    }

    // A working directory that cannot be made.
    EXPECT_NE(runCli({QStringLiteral("init"), QStringLiteral("--dados"), QStringLiteral("/proc/qm7305/dados")}), 0);
}

// Start-up carries on after an unreadable settings file or a database it cannot
// open, and the command after it may do its work; the exit code still says that
// an error was shown.
TEST(CliExitCodes, NonZeroAfterAnErrorMessageTheCommandCarriedOnFrom)
{
    const struct Case {
        const char *what;
        std::function<bool(const QString &dados)> spoil;
        QString shown;
        QString cycles; // what the listing says of the ideal cycles it could not read
    } cases[] = {
        {"settings file missing",
         [](const QString &d) { return QFile::remove(d + QStringLiteral("/QM7305Konfg.txt")); },
         QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E022"), QString()},
        {"database not a database",
         [](const QString &d) {
             QFile f(d + QStringLiteral("/QM7305.sqlite"));
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QByteArray(4096, 'x')) == 4096;
         },
         QStringLiteral("falha no banco de dados QM7305.sqlite. E026"),
         QStringLiteral("Falha ao abrir o banco de dados: file is not a database Unable to execute statement\n")},
        {"database locked by another program", nullptr, QStringLiteral("falha no banco de dados QM7305.sqlite. E026"),
         QStringLiteral("Falha ao abrir o banco de dados: database is locked Unable to execute statement\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString dados = tmp.filePath(QStringLiteral("dados"));
        ASSERT_EQ(runCli({QStringLiteral("init"), QStringLiteral("--dados"), dados}), 0);
        const QStringList args{"--dados", dados, "--port", "SIM", "--sim-units", "2", "machines", "list"};
        QString before;
        ASSERT_EQ(runCli(args, &before), 0) << before.toStdString();

        const QString connection = QStringLiteral("exit-code-lock");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            QSqlQuery lock(db);
            if (c.spoil) {
                ASSERT_TRUE(c.spoil(dados));
            } else {
                // Another program in the middle of a write holds the file until
                // after the command's wait for it has run out.
                db.setDatabaseName(dados + QStringLiteral("/QM7305.sqlite"));
                ASSERT_TRUE(db.open() && lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            }
            QString out;
            EXPECT_EQ(runCli(args, &out), 1) << out.toStdString();
            // The command did its work after the message.
            EXPECT_EQ(out, c.shown + QLatin1Char('\n') + c.cycles + before);
            if (db.isOpen())
                lock.exec(QStringLiteral("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase(connection);
    }
}

} // namespace
} // namespace qm
