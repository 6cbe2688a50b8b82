#pragma once
// Access to the SQLite database. One connection per Database object, used from
// the thread that opened it. Writes use bound parameters only.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qm {

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing database file; never creates one.
    bool open(const QString &path);
    void close();
    bool isOpen() const;
    QString path() const { return path_; }
    QSqlDatabase &connection() { return db_; }
    QString lastError() const { return error_; }

    // The machine table `Geral` with its columns; false when it cannot be read.
    bool openMachineTable();
    bool machineTableOpen() const { return geralOpen_; }

    // Creates a database file from a schema script (installation step).
    static bool createFromSchema(const QString &path, const QString &schemaSql, QString *error = nullptr);

private:
    bool configure();

    QString name_;
    QString path_;
    QSqlDatabase db_;
    QString error_;
    bool geralOpen_ = false;
};

} // namespace qm
