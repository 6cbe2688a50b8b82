#pragma once
// The PostgreSQL server the benchmarks run against: the one QM_TEST_PG_URL
// names (scripts/with-postgres.sh starts one for the run). Each benchmark's
// tables live in a schema of their own.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <cstdio>

namespace qm::bench {

inline constexpr const char *kNoServer = "no PostgreSQL server (QM_TEST_PG_URL): run under scripts/with-postgres.sh";

inline bool exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The server the benchmarks use, empty without one.
inline QString serverUrl()
{
    return qEnvironmentVariable("QM_TEST_PG_URL");
}

// `Caminho` for a schema of the server.
inline QString schemaPath(const QString &schemaName)
{
    return serverUrl() + QStringLiteral("?options=-csearch_path%3D") + schemaName;
}

// A raw connection to the server's own database, for making and dropping schemas.
class ServerAdmin {
public:
    ServerAdmin() : name_(QStringLiteral("bench-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        const QUrl u(serverUrl());
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db_.setHostName(u.host());
        db_.setPort(u.port(-1));
        db_.setUserName(u.userName());
        db_.setDatabaseName(u.path().mid(1));
        if (!db_.open()) {
            std::fprintf(stderr, "server: %s\n", qPrintable(db_.lastError().text()));
            return;
        }
        // Dropping a schema lists every object it takes with it.
        QSqlQuery q(db_);
        q.exec(QStringLiteral("SET client_min_messages = warning"));
    }
    ~ServerAdmin()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    ServerAdmin(const ServerAdmin &) = delete;
    ServerAdmin &operator=(const ServerAdmin &) = delete;
    bool isOpen() const { return db_.isOpen(); }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db_);
        return bench::exec(q, sql);
    }
    bool schemaExists(const QString &schemaName)
    {
        QSqlQuery q(db_);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"));
        q.addBindValue(schemaName);
        return q.exec() && q.next();
    }

private:
    QString name_;
    QSqlDatabase db_;
};

// A fresh schema for one benchmark, dropped at its end.
class ScratchSchema {
public:
    ScratchSchema() : name_(QStringLiteral("qmb_") + QUuid::createUuid().toString(QUuid::Id128).left(16))
    {
        ServerAdmin admin;
        made_ = admin.isOpen() && admin.exec(QStringLiteral("CREATE SCHEMA ") + name_);
    }
    ~ScratchSchema()
    {
        if (made_) {
            ServerAdmin admin;
            admin.exec(QStringLiteral("DROP SCHEMA ") + name_ + QStringLiteral(" CASCADE"));
        }
    }
    ScratchSchema(const ScratchSchema &) = delete;
    ScratchSchema &operator=(const ScratchSchema &) = delete;
    bool made() const { return made_; }
    // What `Caminho` holds to reach it.
    QString path() const { return schemaPath(name_); }

private:
    QString name_;
    bool made_ = false;
};

} // namespace qm::bench
