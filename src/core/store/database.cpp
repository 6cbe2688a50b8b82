#include "core/store/database.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace qm {

QString schemaScript()
{
    QFile f(QStringLiteral(":/src/core/store/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

namespace {

// PRAGMA user_version of a file this version made or brought up to date: the
// line column in every table and the indexes keyed by line (2), the copy marks
// and the machine states for reporting tools (3), the units' clock offsets (4),
// the live readings and the state view's open span (5).
constexpr int kFileVersion = 6;

const char *const kLineTables[] = {"Geral", "tbHorimetro", "tbColeta", "tbFalhas", "Manutencao", "ManTempo", "ManSinal"};
// Indexes of earlier versions, keyed by address alone: a unit's address is not
// unique in a plant, and the unique one would refuse a second line's record.
const char *const kOldIndexes[] = {"tbHorimetro_Endereco", "tbHorimetro_Unidade_Data", "tbColeta_Endereco",
                                   "ManTempo_Endereco",
                                   // Made again by the schema: version 2's date key took days that do not exist.
                                   "tbHorimetro_Linha_Data", "Geral_Linha_Endereco", "Manutencao_Linha_Endereco"};
// Tables keyed by the address alone in earlier versions: made again with the
// line in the key, their rows copied over.
const char *const kKeyedTables[][2] = {
    {"Geral", "Linha, Endereco, NomeServo, ParcReset"},
    {"Manutencao", "Linha, Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin"}};

QString errorText(const QSqlError &e)
{
    const QString t = Database::hidePasswords(e.text().trimmed());
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

// Connection options libpq takes from the URL's query (host=/run/..., sslmode=...).
bool serverOptions(const QUrl &url, QStringList *options, QString *hostDir, QString *error)
{
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // A value is passed on as one word of libpq's connection string.
        const bool plain = !value.isEmpty()
                           && std::none_of(value.cbegin(), value.cend(), [](QChar c) {
                                  return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('\'')
                                         || c == QLatin1Char('\\');
                              });
        if (!plain || key.isEmpty() || !std::all_of(key.cbegin(), key.cend(), [](QChar c) {
                return c.isLetterOrNumber() || c == QLatin1Char('_');
            })) {
            *error = QStringLiteral("opcao invalida no caminho do banco: %1").arg(key);
            return false;
        }
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
            *error = kPasswordInPath;
            return false;
        }
        if (key == QLatin1String("host"))
            *hostDir = value;
        else
            options->append(key + QLatin1Char('=') + value);
    }
    return true;
}

} // namespace

Database::Database() : name_(QStringLiteral("qm7305-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Database::~Database()
{
    close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

bool Database::isServerPath(const QString &path)
{
    const QString p = path.trimmed();
    return p.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || p.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString Database::displayPath(const QString &path)
{
    if (!isServerPath(path))
        return path;
    QUrl url(path.trimmed());
    url.setPassword(QString());
    QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems()) {
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            query.removeAllQueryItems(key);
    }
    url.setQuery(query);
    return hidePasswords(url.toString());
}

QString Database::pathRefusal(const QString &path)
{
    if (!isServerPath(path))
        return QString();
    const QUrl url(path.trimmed());
    const auto items = QUrlQuery(url).queryItems();
    const bool inQuery = std::any_of(items.cbegin(), items.cend(), [](const auto &item) {
        return item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    });
    // A URL QUrl cannot read may still hide one: look at the text itself.
    return !url.password().isEmpty() || inQuery || hidePasswords(path) != path ? kPasswordInPath : QString();
}

QString Database::shortName(const QString &path)
{
    if (!isServerPath(path))
        return path;
    const QUrl url(path.trimmed());
    QString host = url.host();
    if (host.isEmpty())
        host = QUrlQuery(url).queryItemValue(QStringLiteral("host"));
    return (host.isEmpty() ? QStringLiteral("localhost") : host) + url.path();
}

QString Database::hidePasswords(const QString &text)
{
    static const QRegularExpression inUrl(QStringLiteral(R"((postgres(?:ql)?://[^\s/@:]*:)[^\s@]+@)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inOptions(QStringLiteral(R"((\bpassword\s*=\s*)('[^']*'|[^\s&'"]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    t.replace(inUrl, QStringLiteral("\\1***@"));
    t.replace(inOptions, QStringLiteral("\\1***"));
    return t;
}

bool Database::open(const QString &path)
{
    close();
    path_ = path;
    return isServerPath(path) ? openServer(path.trimmed()) : openFile(path);
}

bool Database::openFile(const QString &path)
{
    dialect_ = Dialect::SQLite;
    if (!QFileInfo(path).isFile()) {
        error_ = QStringLiteral("arquivo nao encontrado: ") + path;
        return false;
    }
    if (QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).driverName() != QLatin1String("QSQLITE")) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    db_ = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    if (!db_.open()) {
        error_ = errorText(db_.lastError());
        return false;
    }
    if (!configure() || !upgradeFile()) {
        db_.close();
        return false;
    }
    return true;
}

bool Database::openServer(const QString &urlText)
{
    dialect_ = Dialect::PostgreSQL;
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || !url.password().isEmpty() || url.path().count(QLatin1Char('/')) > 1) {
        error_ = !url.password().isEmpty() ? kPasswordInPath
                                           : QStringLiteral("caminho do banco invalido: ") + displayPath(urlText);
        return false;
    }
    QStringList options;
    QString hostDir;
    if (!serverOptions(url, &options, &hostDir, &error_))
        return false;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        error_ = QStringLiteral("o driver PostgreSQL do Qt (QPSQL) nao esta instalado");
        return false;
    }
    if (QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).driverName() != QLatin1String("QPSQL")) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    db_ = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    db_.setHostName(url.host().isEmpty() ? hostDir : url.host());
    db_.setPort(url.port(-1));
    db_.setUserName(url.userName());
    db_.setPassword(QString()); // libpq reads its own password file or PGPASSWORD
    db_.setDatabaseName(url.path().mid(1));
    // A server that cannot be reached is given up soon, so a collection ends
    // with its units' events kept rather than hanging.
    if (!options.contains(QStringLiteral("connect_timeout"), Qt::CaseSensitive)
        && std::none_of(options.cbegin(), options.cend(),
                        [](const QString &o) { return o.startsWith(QLatin1String("connect_timeout=")); }))
        options.append(QStringLiteral("connect_timeout=10"));
    db_.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db_.open()) {
        error_ = errorText(db_.lastError());
        return false;
    }
    if (!makeServerSchema()) {
        db_.close();
        return false;
    }
    return true;
}

bool Database::makeServerSchema()
{
    QSqlQuery q(db_);
    // The schema is made in one transaction, so one object tells it is there;
    // the table the newest version added tells a database of an earlier one,
    // which the script (all "if not exists" and "or replace") brings up to date.
    auto made = [&](bool *there) {
        if (!q.exec(QStringLiteral("SELECT to_regclass('vwestadosmaquina') IS NOT NULL AND "
                                   "to_regclass('tbpecas') IS NOT NULL"))
            || !q.next()) {
            error_ = errorText(q.lastError());
            return false;
        }
        *there = q.value(0).toBool();
        q.finish();
        return true;
    };
    bool there = false;
    if (!made(&there))
        return false;
    if (there)
        return true;
    // Lines starting at once make it one after the other; the ones that waited
    // find it made. The lock is taken before the transaction begins, so that
    // the transaction sees what the one before it committed.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_lock(7305)"))) {
        error_ = errorText(q.lastError());
        return false;
    }
    q.finish();
    bool ok = db_.transaction();
    if (!ok)
        error_ = errorText(db_.lastError());
    else
        ok = made(&there) && (there || runSchema(db_, Dialect::PostgreSQL, schemaScript(), &error_));
    if (ok && !db_.commit()) {
        error_ = errorText(db_.lastError());
        ok = false;
    }
    if (!ok)
        db_.rollback();
    QSqlQuery unlock(db_);
    unlock.exec(QStringLiteral("SELECT pg_advisory_unlock(7305)"));
    return ok;
}

bool Database::configure()
{
    QSqlQuery q(db_);
    // Rollback journal: the file may sit on a network share, where WAL is unsafe.
    // Full sync: a unit's rows must be on disk before it is told to drop them.
    for (const char *pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=5000"}) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            error_ = errorText(q.lastError());
            return false;
        }
    }
    return true;
}

bool Database::upgradeFile()
{
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        error_ = errorText(q.lastError());
        return false;
    }
    const int version = q.value(0).toInt();
    if (version >= kFileVersion)
        return true;
    q.finish();
    // A file of an earlier version: its rows are the rows of the one line it
    // served, which has no name until one is given (renaming moves them).
    if (!db_.transaction()) {
        error_ = errorText(db_.lastError());
        return false;
    }
    auto fail = [&](const QSqlQuery &failed) {
        error_ = QStringLiteral("nao foi possivel atualizar o banco de dados: ") + errorText(failed.lastError());
        db_.rollback();
        return false;
    };
    for (const char *table : kLineTables) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            return fail(q);
        bool exists = false, hasLine = false;
        while (q.next()) {
            exists = true;
            hasLine = hasLine || q.value(1).toString().compare(QLatin1String("Linha"), Qt::CaseInsensitive) == 0;
        }
        if (exists && !hasLine
            && !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN Linha TEXT NOT NULL DEFAULT ''")
                           .arg(QLatin1String(table))))
            return fail(q);
    }
    for (const char *index : kOldIndexes) {
        // The date index is right in files of version 4 on: made again, it would cost
        // a large file minutes at its first opening and lose its statistics.
        if (version >= 4 && qstrcmp(index, "tbHorimetro_Linha_Data") == 0)
            continue;
        if (!q.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index))))
            return fail(q);
    }
    // The key of a table cannot change in place: it is set aside, made again
    // by the schema below and filled from the one set aside.
    QStringList setAside;
    for (const auto &[table, columns] : kKeyedTables) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table))))
            return fail(q);
        int keyColumns = 0;
        while (q.next())
            keyColumns += q.value(5).toInt() > 0 ? 1 : 0;
        if (keyColumns != 1)
            continue;
        if (!q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_anterior").arg(QLatin1String(table))))
            return fail(q);
        setAside << QLatin1String(table);
    }
    // SQLite cannot replace a view in place: the schema makes it again.
    if (!q.exec(QStringLiteral("DROP VIEW IF EXISTS vwEstadosMaquina")))
        return fail(q);
    QString error;
    if (!runSchema(db_, Dialect::SQLite, schemaScript(), &error)) {
        error_ = QStringLiteral("nao foi possivel atualizar o banco de dados: ") + error;
        db_.rollback();
        return false;
    }
    for (const auto &[table, columns] : kKeyedTables) {
        if (!setAside.contains(QLatin1String(table)))
            continue;
        if (!q.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %1_anterior")
                        .arg(QLatin1String(table), QLatin1String(columns)))
            || !q.exec(QStringLiteral("DROP TABLE %1_anterior").arg(QLatin1String(table))))
            return fail(q);
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFileVersion)))
        return fail(q);
    if (!db_.commit()) {
        error_ = QStringLiteral("nao foi possivel atualizar o banco de dados: ") + errorText(db_.lastError());
        db_.rollback();
        return false;
    }
    return true;
}

bool Database::reconnectIfLost()
{
    if (!db_.isOpen())
        return open(path_);
    if (dialect_ != Dialect::PostgreSQL)
        return true;
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("SELECT 1")))
        return true;
    db_.close();
    return openServer(path_.trimmed());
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
        error_ = errorText(q.lastError());
        return false;
    }
    geralOpen_ = true;
    return true;
}

bool Database::runSchema(QSqlDatabase &db, Dialect d, const QString &schemaSql, QString *error)
{
    QSqlQuery q(db);
    // Statements end with ";" at the end of a line; comments start with "--".
    QString statement;
    for (const QString &line : sqlDialect::schema(d, schemaSql).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            if (!q.exec(statement)) {
                if (error)
                    *error = errorText(q.lastError());
                return false;
            }
            statement.clear();
        }
    }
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
            // One transaction: a fresh file is made in one write.
            db.transaction();
            ok = runSchema(db, Dialect::SQLite, schemaSql, error);
            if (ok) {
                QSqlQuery q(db);
                ok = q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFileVersion));
                if (!ok && error)
                    *error = errorText(q.lastError());
            }
            if (ok)
                ok = db.commit();
            else
                db.rollback();
        } else if (error) {
            *error = errorText(db.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace qm
