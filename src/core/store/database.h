#pragma once
// Access to the program's database: an SQLite file (the embedded default of a
// single PC) or a PostgreSQL database a plant's lines share, named by a URL
// postgresql://user@host:port/dbname (the password comes from libpq's own
// password file or environment, never from the settings). One connection per
// Database object, used from the thread that opened it. Writes use bound
// parameters only.
//
// Every row carries the name of its line; a Database object reads and writes
// the rows of its line() (empty: the one unnamed line of a single PC).

#include "core/store/sql_dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace qm {

// A server path that carries a password is refused before anything keeps it.
inline const QString kPasswordInPath = QStringLiteral(
    "a senha nao vai no caminho do banco: use o arquivo de senhas do PostgreSQL (~/.pgpass ou PGPASSFILE)");

// The schema script that makes a fresh database (the programs carry it).
QString schemaScript();

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing database file (never creates one), or connects to a
    // server and makes the schema there on first use. A file of an earlier
    // version gets the line column and the indexes of this one.
    bool open(const QString &path);
    void close();
    bool isOpen() const;
    QString path() const { return path_; }
    QSqlDatabase &connection() { return db_; }
    QString lastError() const { return error_; }
    Dialect dialect() const { return dialect_; }

    // The line whose rows this object reads and writes.
    const QString &line() const { return line_; }
    // Never a null text: a null binds as SQL NULL, the unnamed line is ''.
    void setLine(const QString &line) { line_ = line.isNull() ? QStringLiteral("") : line; }

    // A server connection that was dropped (the server restarted, the network
    // went away) is made again; true when the connection answers. A file is
    // always there once open.
    bool reconnectIfLost();

    // The machine table `Geral` with its columns; false when it cannot be read.
    bool openMachineTable();
    bool machineTableOpen() const { return geralOpen_; }

    // Whether `path` names a database server rather than a file.
    static bool isServerPath(const QString &path);
    // `path` as it may be shown or logged: a URL loses any password typed into it.
    static QString displayPath(const QString &path);
    // kPasswordInPath when `path` is a server URL with a password (user:secret@
    // or password= in its query), else an empty text.
    static QString pathRefusal(const QString &path);
    // The database as a failure names it: `host/dbname` for a server, else the path.
    static QString shortName(const QString &path);
    // `text` with every password of a connection URL or key=value string
    // replaced by ***: libpq's messages may quote what they were given.
    static QString hidePasswords(const QString &text);

    // Creates a database file from a schema script (installation step).
    static bool createFromSchema(const QString &path, const QString &schemaSql, QString *error = nullptr);
    // Runs the schema script on an open connection, statement by statement.
    static bool runSchema(QSqlDatabase &db, Dialect d, const QString &schemaSql, QString *error);

private:
    bool openFile(const QString &path);
    bool openServer(const QString &url);
    bool configure();
    bool upgradeFile();
    bool makeServerSchema();

    QString name_;
    QString path_;
    QSqlDatabase db_;
    QString error_;
    QString line_ = QStringLiteral("");
    Dialect dialect_ = Dialect::SQLite;
    bool geralOpen_ = false;
};

} // namespace qm
