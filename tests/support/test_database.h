#pragma once
// The databases a store test runs on: a fresh SQLite file, or a fresh schema of
// its own in the PostgreSQL server the test command started (QM_TEST_PG_URL),
// so tests running at once never meet. Without a server the PostgreSQL cases
// are skipped.

#include "core/store/database.h"
#include "core/settings/work_dir_setup.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <string>

namespace qm::test {

enum class Backend { SQLite, PostgreSQL };

inline std::string backendName(Backend b) { return b == Backend::SQLite ? "SQLite" : "PostgreSQL"; }

// The URL of the test server, empty without one.
inline QString serverUrl() { return qEnvironmentVariable("QM_TEST_PG_URL"); }

// A raw connection to the test server itself (its default schema), for set-up
// and for what a test does behind the program's back.
class ServerConnection {
public:
    explicit ServerConnection(const QString &url = serverUrl())
        : name_(QStringLiteral("test-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        const QUrl u(url);
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db_.setHostName(u.host());
        db_.setPort(u.port(-1));
        db_.setUserName(u.userName());
        db_.setDatabaseName(u.path().mid(1));
        if (!db_.open())
            ADD_FAILURE() << "test server: " << db_.lastError().text().toStdString();
        // Dropping a test's schema lists every object it held otherwise.
        QSqlQuery(db_).exec(QStringLiteral("SET client_min_messages = warning"));
    }
    ~ServerConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db_);
        if (q.exec(sql))
            return true;
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// Runs one of the test server's commands (QM_TEST_PG_STOP, QM_TEST_PG_START,
// QM_TEST_PG_KILL), which return once done; false without it or when it failed.
inline bool runServerCommand(const char *variable)
{
    const QString command = qEnvironmentVariable(variable);
    if (command.isEmpty())
        return false;
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0;
}

class TestDatabase {
public:
    explicit TestDatabase(Backend b) : backend_(b)
    {
        if (b == Backend::SQLite) {
            path_ = tmp_.filePath(QStringLiteral("QM7305.sqlite"));
            QString error;
            if (!Database::createFromSchema(path_, schemaScript(), &error))
                ADD_FAILURE() << error.toStdString();
            return;
        }
        if (serverUrl().isEmpty())
            return;
        schema_ = QStringLiteral("qmt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        ServerConnection admin;
        admin.exec(QStringLiteral("CREATE SCHEMA ") + schema_);
        path_ = serverUrl() + QStringLiteral("?options=-csearch_path%3D") + schema_;
    }
    ~TestDatabase()
    {
        if (!schema_.isEmpty()) {
            ServerConnection admin;
            admin.exec(QStringLiteral("DROP SCHEMA ") + schema_ + QStringLiteral(" CASCADE"));
        }
    }
    // False for PostgreSQL when the test command started no server.
    bool available() const { return !path_.isEmpty(); }
    // What the settings key `Caminho` holds to reach it.
    QString path() const { return path_; }
    Backend backend() const { return backend_; }
    const QTemporaryDir &dir() const { return tmp_; }

private:
    Backend backend_;
    QTemporaryDir tmp_;
    QString path_;
    QString schema_;
};

// Skips the test when its database is not there.
#define QM_REQUIRE_DATABASE(db)                                                                                       \
    do {                                                                                                               \
        if (!(db).available())                                                                                         \
            GTEST_SKIP() << "no PostgreSQL server for this run (QM_TEST_PG_URL)";                                      \
    } while (0)

// A file as the version before lines made it (no line column, indexes keyed by
// address), with `rowsSql` run on it; false with a failure added otherwise.
inline bool makeEarlierVersionFile(const QString &path, const QString &rowsSql = QString())
{
    QFile f(QStringLiteral(QM_EARLIER_SCHEMA_PATH));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no " << QM_EARLIER_SCHEMA_PATH;
        return false;
    }
    const QString name = QStringLiteral("test-earlier-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        QString statement;
        const QString script = QString::fromUtf8(f.readAll()) + QLatin1Char('\n') + rowsSql;
        for (const QString &line : script.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("--")))
                continue;
            statement += line + QLatin1Char('\n');
            if (line.trimmed().endsWith(QLatin1Char(';'))) {
                if (ok && !q.exec(statement)) {
                    ADD_FAILURE() << statement.toStdString() << ": " << q.lastError().text().toStdString();
                    ok = false;
                }
                statement.clear();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

class OnBothDatabases : public testing::TestWithParam<Backend> {};

inline std::string backendParamName(const testing::TestParamInfo<Backend> &info) { return backendName(info.param); }

} // namespace qm::test
