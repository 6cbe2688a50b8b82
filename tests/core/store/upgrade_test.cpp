// A file of the version before lines: opening it brings it up to date once,
// its rows become the unnamed line's, and a file that cannot be written is
// refused whole.

#include "core/store/database.h"
#include "core/store/event_table.h"
#include "core/store/tables.h"
#include "support/test_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qm::test {
namespace {

const char *const kTables[] = {"Geral", "tbHorimetro", "tbColeta", "tbFalhas", "Manutencao", "ManTempo", "ManSinal"};

const QString kEarlierRows = QStringLiteral(
    "INSERT INTO Geral (Endereco, NomeServo, ParcReset) VALUES (1, 'Prensa', '2017-03-07T14:30:09');\n"
    "INSERT INTO Geral (Endereco, NomeServo) VALUES (2, 'Solda');\n"
    "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DataLin, Hon) VALUES ('1', 'Prensa', 5, '07/03/2017', "
    "'10:00:00');\n"
    "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DataLin, Hoff, ContHor) VALUES ('1', 'Prensa', 6, "
    "'07/03/2017', '11:00:00', 1);\n"
    "INSERT INTO tbColeta (Endereco, Gravados) VALUES (1, X'0102');\n"
    "INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) VALUES (2, 'Solda', "
    "'2017-03-07T14:30:09', '2017-03-07T14:30:09', 'Falha');\n"
    "INSERT INTO Manutencao (Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin) VALUES (1, "
    "'Prensa', 10, 2, 12, 0, 0, 0);\n"
    "INSERT INTO ManTempo (Endereco, Manutencao, Periodo, TempoIni, TempoRes) VALUES (1, 'Oleo', 500, 0, 490);\n"
    "INSERT INTO ManSinal (Endereco, NomeServo, Manutencao, Periodo, TempoRes) VALUES ('1', 'Prensa', 'Oleo', 500, "
    "-1);\n");

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray("<unreadable>");
}

QStringList column(Database &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q(db.connection());
    if (!q.exec(sql))
        return {QStringLiteral("<error>")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The shape of a file: each table's columns and the indexes, as the file tells them.
QStringList shape(Database &db)
{
    QStringList out;
    for (const char *t : kTables)
        out << QLatin1String(t) + QLatin1Char(':')
                   + column(
                         db,
                         QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY name").arg(QLatin1String(t)))
                         .join(QLatin1Char(','));
    out << column(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                     "'sqlite_autoindex%' ORDER BY name"));
    return out;
}

TEST(EarlierVersionFile, OpensAsTheUnnamedLineAndIsUpgradedOnce)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("QM7305.sqlite"));
    ASSERT_TRUE(makeEarlierVersionFile(path, kEarlierRows));

    Database db;
    ASSERT_TRUE(db.open(path)) << db.lastError().toStdString();
    EXPECT_EQ(column(db, QStringLiteral("PRAGMA user_version")), QStringList{"6"});
    for (const char *t : kTables) {
        EXPECT_TRUE(column(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(t)))
                        .contains(QStringLiteral("Linha")))
            << t;
        // Every row there before is the unnamed line's.
        EXPECT_EQ(column(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Linha <> ''").arg(QLatin1String(t))),
                  QStringList{"0"})
            << t;
    }
    for (const char *index :
         {"tbHorimetro_Endereco", "tbHorimetro_Unidade_Data", "tbColeta_Endereco", "ManTempo_Endereco"})
        EXPECT_EQ(
            column(db,
                   QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(index))),
            QStringList{"0"})
            << index;
    // The indexes of a fresh file, the earlier tables' own keys aside.
    TestDatabase fresh(Backend::SQLite);
    Database f;
    ASSERT_TRUE(f.open(fresh.path()));
    EXPECT_EQ(shape(db), shape(f));

    // The unnamed line reads every row through the program's own calls.
    MachineTable geral(db);
    EXPECT_EQ(geral.count(), 2);
    EXPECT_EQ(geral.find(1)->ParcReset.toDateTime(), QDateTime(QDate(2017, 3, 7), QTime(14, 30, 9)));
    EXPECT_EQ(FaultTable(db).count(), 1);
    MaintenanceTables m(db);
    EXPECT_DOUBLE_EQ(m.unit(1)->TotLin, 12);
    QStringList items;
    m.forEachItem(1, [&](const MaintenanceItem &i) { items << i.Manutencao; });
    m.forEachDue([&](const DueItem &d) { items << d.Endereco + " " + d.Manutencao; });
    EXPECT_EQ(items, (QStringList{"Oleo", "1 Oleo"}));
    db.close();
    EventTable events;
    ASSERT_TRUE(events.open(path)) << events.lastError().toStdString();
    EXPECT_EQ(events.rowCount(QStringLiteral("1")), 2);
    EXPECT_EQ(events.loggerRecord(1).bytes, QByteArray("\x01\x02"));
    events.close();

    // A second open finds it up to date and writes nothing.
    const QByteArray before = fileHash(path);
    Database again;
    ASSERT_TRUE(again.open(path)) << again.lastError().toStdString();
    EXPECT_EQ(shape(again), shape(f));
    again.close();
    EXPECT_EQ(fileHash(path), before);
}

// The earlier file's Endereco INTEGER PRIMARY KEY is the row id: SQLite matches
// the machine list's upsert target (Linha, Endereco) to no constraint of it,
// so the upgrade makes Geral and Manutencao again with the line in the key.
// A file of the version before keeps its date index as it was (rebuilt, it
// would cost a large file minutes and lose its statistics) and gets the new
// tables.
TEST(EarlierVersionFile, TheVersionBeforeKeepsItsDateIndexAndGetsTheNewTables)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("QM7305.sqlite"));
    QString error;
    ASSERT_TRUE(Database::createFromSchema(path, schemaScript(), &error)) << error.toStdString();
    {
        Database db;
        ASSERT_TRUE(db.open(path)) << db.lastError().toStdString();
        for (const char *sql : {"INSERT INTO tbHorimetro (Linha, Endereco, DataLin) VALUES ('', 1, '14/12/2026')",
                                "ANALYZE", "DROP TABLE tbPecas", "PRAGMA user_version = 5"})
            ASSERT_NE(column(db, QString::fromLatin1(sql)), QStringList{QStringLiteral("<error>")}) << sql;
        db.close();
    }
    Database db;
    ASSERT_TRUE(db.open(path)) << db.lastError().toStdString();
    EXPECT_EQ(column(db, QStringLiteral("PRAGMA user_version")), QStringList{"6"});
    EXPECT_EQ(column(db, QStringLiteral("SELECT idx FROM sqlite_stat1 WHERE idx = 'tbHorimetro_Linha_Data'")),
              QStringList{"tbHorimetro_Linha_Data"});
    EXPECT_EQ(column(db, QStringLiteral("SELECT COUNT(*) FROM tbPecas")), QStringList{"0"});
}

TEST(EarlierVersionFile, TheMachineListIsWrittenAfterTheUpgrade)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("QM7305.sqlite"));
    ASSERT_TRUE(makeEarlierVersionFile(path, kEarlierRows));
    Database db;
    ASSERT_TRUE(db.open(path)) << db.lastError().toStdString();
    MachineTable geral(db);
    // The machine list's writes go on: a new address, and one renamed.
    EXPECT_TRUE(geral.put(3, QStringLiteral("Torno"))) << geral.lastError().toStdString();
    EXPECT_TRUE(geral.put(1, QStringLiteral("Prensa 2"))) << geral.lastError().toStdString();
    EXPECT_EQ(geral.find(1)->NomeServo, "Prensa 2");
    EXPECT_EQ(geral.count(), 3);

    // A second line beside the unnamed one may use the same address.
    db.setLine(QStringLiteral("B"));
    EXPECT_TRUE(geral.put(1, QStringLiteral("Prensa B"))) << geral.lastError().toStdString();
    EXPECT_EQ(geral.count(), 1);
    // Manutencao's earlier key is the address alone too.
    MaintenanceTables m(db);
    EXPECT_TRUE(m.enroll(1, QStringLiteral("Prensa B"))) << m.lastError().toStdString();
}

#ifdef Q_OS_LINUX
// Root writes any file whatever its mode: while it lives, this thread opens
// files as any other user would.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (syscall(SYS_capget, &header_, data_) != 0)
            return;
        saved_ = data_[0].effective;
        data_[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &header_, data_) == 0;
    }
    ~WithoutFileOverride()
    {
        if (!dropped_)
            return;
        data_[0].effective = saved_;
        syscall(SYS_capset, &header_, data_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    __u32 saved_ = 0;
    bool dropped_ = false;
};

TEST(EarlierVersionFile, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("QM7305.sqlite"));
    ASSERT_TRUE(makeEarlierVersionFile(path, kEarlierRows));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileHash(path);
    {
        WithoutFileOverride asAUser;
        Database db;
        EXPECT_FALSE(db.open(path));
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(db.lastError(), QStringLiteral("nao foi possivel atualizar o banco de dados: attempt to write a "
                                                 "readonly database Unable to fetch row"));
    }
    EXPECT_EQ(fileHash(path), before);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
#endif

} // namespace
} // namespace qm::test
