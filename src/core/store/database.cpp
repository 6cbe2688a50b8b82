#include "core/store/database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace qm {

Database::Database() : name_(QStringLiteral("qm7305-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Database::~Database()
{
    close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

bool Database::open(const QString &path)
{
    close();
    path_ = path;
    if (!QFileInfo(path).isFile()) {
        error_ = QStringLiteral("arquivo nao encontrado: ") + path;
        return false;
    }
    db_ = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    if (!db_.open()) {
        error_ = db_.lastError().text();
        return false;
    }
    return configure();
}

bool Database::configure()
{
    QSqlQuery q(db_);
    // Rollback journal: the file may sit on a network share, where WAL is unsafe.
    // Full sync: a unit's rows must be on disk before it is told to drop them.
    for (const char *pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=5000"}) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            error_ = q.lastError().text();
            return false;
        }
    }
    return true;
}

void Database::close()
{
    geralOpen_ = false;
    if (db_.isOpen())
        db_.close();
}

bool Database::isOpen() const { return db_.isOpen(); }

bool Database::openMachineTable()
{
    geralOpen_ = false;
    if (!isOpen())
        return false;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT Endereco, NomeServo, ParcReset FROM Geral LIMIT 0"))) {
        error_ = q.lastError().text();
        return false;
    }
    geralOpen_ = true;
    return true;
}

bool Database::createFromSchema(const QString &path, const QString &schemaSql, QString *error)
{
    const QString name = QStringLiteral("qm7305-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        if (ok) {
            QSqlQuery q(db);
            // One transaction: a fresh file is made in one write.
            db.transaction();
            // Statements end with ";" at the end of a line; comments start with "--".
            QString statement;
            for (const QString &line : schemaSql.split(QLatin1Char('\n'))) {
                const QString t = line.trimmed();
                if (t.startsWith(QLatin1String("--")))
                    continue;
                statement += line + QLatin1Char('\n');
                if (t.endsWith(QLatin1Char(';'))) {
                    if (!q.exec(statement)) {
                        ok = false;
                        if (error)
                            *error = q.lastError().text();
                        break;
                    }
                    statement.clear();
                }
            }
            if (ok)
                ok = db.commit();
            else
                db.rollback();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace qm
