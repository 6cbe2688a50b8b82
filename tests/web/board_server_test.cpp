// The board's server started on a free port over a real database (an SQLite
// file, and a schema of the test server read through a SELECT-only role), asked
// with an HTTP client: its figures equal the command line's for the same range,
// texts from the database come out escaped, the live table drives the tiles,
// many browsers cost the database what one does, and access holds.

#include "support/test_database.h"
#include "web/board_pages.h"
#include "web/board_service.h"
#include "web/web_access.h"
#include "web/web_server.h"

#include "core/analytics/result_json.h"
#include "core/oee/oee_table.h"
#include "core/store/live_rows.h"
#include "core/store/oee_rows.h"

#include "core/settings/work_dir_setup.h"
#include "core/store/database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <functional>
#include <httplib.h>
#include <thread>

namespace qm::web {
namespace {

using test::Backend;

const QString kXssName = QStringLiteral("<img src=x onerror=alert(1)>");
const QString kFaultNote = QStringLiteral("<b>correia</b> & \"polia\"");

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

QString isoNow(qint64 secondsAgo = 0)
{
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

bool execSql(Database &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db.connection());
    if (values.isEmpty()) {
        if (q.exec(sql))
            return true;
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

// A working directory whose settings name `caminho` and `line`, with `names`
// as its machine list.
void makeBoardDir(const QString &dir, const QString &caminho, const QString &line, const QStringList &names)
{
    QString error;
    ASSERT_TRUE(makeWorkDir(dir, &error)) << error.toStdString();
    QFile settings(QDir(dir).filePath(QStringLiteral("QM7305Konfg.txt")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(settings.readAll()).split(QStringLiteral("\r\n"));
    settings.close();
    for (QString &l : lines)
        if (l.startsWith(QLatin1String("Caminho=")))
            l = QStringLiteral("Caminho=") + caminho;
    lines.insert(1, QStringLiteral("Linha=") + line);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    settings.close();
    QFile list(QDir(dir).filePath(QStringLiteral("QM7305makina.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write((QStringList{QStringLiteral("Tx_Todas")} + names).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    CliRun r;
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The server in this process on a free port of 127.0.0.1, stopped at the end.
class RunningBoard {
public:
    // Without `access`, open to anyone (as on 127.0.0.1 without a token).
    explicit RunningBoard(const QString &dados, const Access *access = nullptr, int refreshMs = 3600 * 1000)
        : board_(BoardOptions{dados, 30, refreshMs})
    {
        QString error;
        started_ = board_.start(&error);
        EXPECT_TRUE(started_) << error.toStdString();
        if (!started_)
            return;
        server_ = std::make_unique<WebServer>(board_, access ? *access : open_);
        EXPECT_TRUE(server_->bind(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        thread_ = std::thread([this] { server_->serve(); });
    }
    ~RunningBoard()
    {
        if (server_) {
            // Served at least the client's requests: it is running, so stop() ends it.
            httplib::Client probe("127.0.0.1", server_->port());
            probe.Get("/api/versao");
            server_->stop();
            thread_.join();
        }
        board_.stop();
    }
    bool started() const { return started_; }
    int port() const { return server_->port(); }
    BoardService &board() { return board_; }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_connection_timeout(10);
        c.set_read_timeout(30);
        return c;
    }

private:
    Access open_;
    BoardService board_;
    bool started_ = false;
    std::unique_ptr<WebServer> server_;
    std::thread thread_;
};

std::string get(const httplib::Client &constClient, const QString &path, int expectStatus = 200)
{
    httplib::Client &c = const_cast<httplib::Client &>(constClient);
    const auto r = c.Get(path.toStdString());
    if (!r) {
        ADD_FAILURE() << "no answer to " << path.toStdString();
        return {};
    }
    EXPECT_EQ(r->status, expectStatus) << path.toStdString() << ": " << r->body;
    return r->body;
}

QJsonObject tileOf(const QJsonObject &plant, const QString &line, int address)
{
    for (const QJsonValue &l : plant.value(QStringLiteral("linhas")).toArray()) {
        if (l.toObject().value(QStringLiteral("Linha")).toString() != line)
            continue;
        for (const QJsonValue &m : l.toObject().value(QStringLiteral("maquinas")).toArray())
            if (m.toObject().value(QStringLiteral("Endereco")).toInt() == address)
                return m.toObject();
    }
    ADD_FAILURE() << "no tile " << line.toStdString() << "/" << address;
    return {};
}

// Two lines of three machines: events today for two of them, a fault poll, and
// live rows: one fresh, one stale, one machine without a row.
class PlantBoard : public test::OnBothDatabases {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<test::TestDatabase>(GetParam());
        QM_REQUIRE_DATABASE(*db_);
        const bool server = GetParam() == Backend::PostgreSQL;
        line_ = server ? QStringLiteral("prensas") : QStringLiteral("");
        boardDir_ = tmp_.filePath(QStringLiteral("quadro"));
        cliDir_ = server ? tmp_.filePath(QStringLiteral("cli")) : boardDir_;
        const QStringList names{kXssName, QStringLiteral("Torno; \"2\""), QStringLiteral("Prensa %1 & 3")};

        QString boardPath = db_->path();
        if (server) {
            // The board reads through a role that may only SELECT.
            role_ = QStringLiteral("qm_leitor_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
            boardPath.replace(QRegularExpression(QStringLiteral("^postgresql://[^@/]*@")),
                              QStringLiteral("postgresql://") + role_ + QLatin1Char('@'));
            makeBoardDir(cliDir_, db_->path(), line_, names);
        }
        makeBoardDir(boardDir_, server ? boardPath : QString(), line_, names);
        boardPath_ = server ? boardPath : QDir(boardDir_).filePath(QStringLiteral("QM7305.sqlite"));
        ASSERT_TRUE(admin_.open(server ? db_->path() : QDir(boardDir_).filePath(QStringLiteral("QM7305.sqlite"))))
            << admin_.lastError().toStdString();
        const QString datetime = server ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
        ASSERT_TRUE(execSql(admin_, QStringLiteral(R"(CREATE TABLE IF NOT EXISTS tbAoVivo (
    Linha      TEXT NOT NULL DEFAULT '',
    Endereco   INTEGER NOT NULL,
    NomeServo  TEXT,
    Estado     TEXT NOT NULL,
    Desde      %1 NOT NULL,
    Leitura    %1 NOT NULL,
    LeituraUtc %1 NOT NULL,
    Pecas      BIGINT,
    Trabalhado BIGINT, Parado BIGINT, Energizado BIGINT,
    PRIMARY KEY (Linha, Endereco)
))")
                                        .arg(datetime)));
        ASSERT_TRUE(execSql(admin_, QStringLiteral("DELETE FROM Geral")));
        for (const QString &line : {line_, QStringLiteral("tornos")})
            for (int a = 1; a <= names.size(); ++a)
                ASSERT_TRUE(execSql(admin_,
                                    QStringLiteral("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES (?, ?, ?)"),
                                    {line, a, line == line_ ? names[a - 1] : QStringLiteral("Torno %1").arg(a)}));
        // Unit 1: on at 06:00, working 06:10-08:00 and from 08:30; unit 2 stopped at 07:00.
        const QString d = today();
        struct Ev {
            QString line;
            int unit;
            qint64 counter;
            const char *column;
            const char *time;
        };
        const std::vector<Ev> events{
            {line_, 1, 10, "HLinOn", "06:00:00"}, {line_, 1, 10, "Hon", "06:10:00"},
            {line_, 1, 55, "Hoff", "08:00:00"},   {line_, 1, 55, "Hon", "08:30:00"},
            {line_, 2, 7, "HLinOn", "05:00:00"},  {line_, 2, 7, "Hon", "05:30:00"},
            {line_, 2, 9, "Hoff", "07:00:00"},    {QStringLiteral("tornos"), 1, 3, "Hon", "04:00:00"}};
        for (const Ev &e : events)
            ASSERT_TRUE(execSql(admin_,
                                QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, "
                                               "HORATX, DataLin, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                    .arg(QLatin1String(e.column)),
                                {e.line, e.unit, QStringLiteral("x"), e.counter, d, QStringLiteral("09:00:00"), d,
                                 QLatin1String(e.time)}));
        ASSERT_TRUE(execSql(admin_,
                            QStringLiteral("INSERT INTO tbFalhas (Linha, Endereco, NomeServo, Data_Tx, Hora_Tx, "
                                           "Estado_Servo, Motivo_Falha) VALUES (?, 1, ?, ?, ?, 'falha', ?)"),
                            {line_, kXssName, faultAt_, faultAt_, kFaultNote}));
        // Unit 2's totals: its oil change past its time, its belt due now.
        ASSERT_TRUE(execSql(admin_,
                            QStringLiteral("INSERT INTO Manutencao (Linha, Endereco, NomeServo, TotOn, TotOff, TotLin, "
                                           "PrevOn, PrevOff, PrevLin) VALUES (?, 2, ?, 600, 10, 610, 0, 0, 0)"),
                            {line_, names[1]}));
        for (const auto &[task, period] : {std::pair{"Oleo <troca>", 500}, std::pair{"Correia", 600}})
            ASSERT_TRUE(execSql(admin_,
                                QStringLiteral("INSERT INTO ManTempo (Linha, Endereco, Manutencao, Periodo, TempoIni, "
                                               "TempoRes) VALUES (?, 2, ?, ?, 0, NULL)"),
                                {line_, QString::fromLatin1(task), period}));
        const QString todayIso = QDate::currentDate().toString(Qt::ISODate);
        ASSERT_TRUE(
            execSql(admin_,
                    QStringLiteral("INSERT INTO tbAoVivo (Linha, Endereco, NomeServo, Estado, Desde, Leitura, "
                                   "LeituraUtc, Pecas) VALUES (?, 1, ?, 'Trabalhando', ?, ?, ?, 60), "
                                   "(?, 2, ?, 'Parado', ?, ?, ?, 9)"),
                    {line_, kXssName, todayIso + QStringLiteral("T08:30:00"), todayIso + QStringLiteral("T09:00:00"),
                     isoNow(), line_, names[1], todayIso + QStringLiteral("T07:00:00"),
                     todayIso + QStringLiteral("T07:30:00"), isoNow(3600)}));
        if (server) {
            test::ServerConnection sc;
            const QString schema = QUrl::fromPercentEncoding(db_->path().section(QStringLiteral("%3D"), 1).toLatin1());
            ASSERT_TRUE(sc.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role_)));
            roleMade_ = true;
            ASSERT_TRUE(sc.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role_)));
            ASSERT_TRUE(sc.exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, role_)));
        }
    }
    void TearDown() override
    {
        admin_.close();
        db_.reset();
        if (roleMade_) {
            test::ServerConnection sc;
            sc.exec(QStringLiteral("DROP ROLE %1").arg(role_));
        }
    }

    // `qm7305-cli COMMAND` on the same database, for line_.
    QByteArray cli(const QStringList &command)
    {
        QStringList args{QStringLiteral("--dados"), cliDir_};
        args += command;
        if (!line_.isEmpty())
            args += QStringList{QStringLiteral("--line"), line_};
        const CliRun r = runProgram(QStringLiteral(QM_CLI_BINARY), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out;
    }

    QTemporaryDir tmp_;
    std::unique_ptr<test::TestDatabase> db_;
    Database admin_;
    QString line_;
    QString role_;
    bool roleMade_ = false;
    const QString faultAt_ = isoNow();
    QString boardDir_;
    QString boardPath_; // the database as the board opens it (on the server, the SELECT-only role)
    QString cliDir_;
};

TEST_P(PlantBoard, FiguresEqualTheCommandLineAndTextsAreEscaped)
{
    RunningBoard board(boardDir_);
    ASSERT_TRUE(board.started());
    const httplib::Client c = board.client();
    const QJsonObject plant = QJsonDocument::fromJson(QByteArray::fromStdString(get(c, "/api/planta"))).object();

    // Each tile's figures of today are the command line's `results` for today.
    for (int a = 1; a <= 3; ++a) {
        const QJsonArray expected =
            QJsonDocument::fromJson(
                cli({QStringLiteral("results"), QStringLiteral("--units"), QString::number(a), QStringLiteral("--from"),
                     today(), QStringLiteral("--to"), today(), QStringLiteral("--format"), QStringLiteral("json")}))
                .array();
        ASSERT_EQ(expected.size(), 1);
        EXPECT_EQ(tileOf(plant, line_, a).value(QStringLiteral("Hoje")).toObject(), expected[0].toObject())
            << "unit " << a;
    }
    EXPECT_EQ(tileOf(plant, line_, 1).value(QStringLiteral("Hoje")).toObject().value(QStringLiteral("Pecas")), 55);

    // The API's documents are the command line's, byte for byte.
    const QString from = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    const QString query = QStringLiteral("linha=%1&enderecos=1,2&de=%2&ate=%3")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(line_)), from, today());
    for (const QString &command : {QStringLiteral("results"), QStringLiteral("timeline")}) {
        const QString path =
            command == QLatin1String("results") ? QStringLiteral("/api/resultados?") : QStringLiteral("/api/timeline?");
        const QStringList range{command,
                                QStringLiteral("--units"),
                                QStringLiteral("1,2"),
                                QStringLiteral("--from"),
                                from,
                                QStringLiteral("--to"),
                                today()};
        EXPECT_EQ(QByteArray::fromStdString(get(c, path + query)),
                  cli(range + QStringList{QStringLiteral("--format"), QStringLiteral("json")}))
            << command.toStdString();
        EXPECT_EQ(QByteArray::fromStdString(get(c, path + query + QStringLiteral("&formato=csv"))), cli(range))
            << command.toStdString();
    }

    // Names and notes from the database are text on every page.
    const QString lineQuery = QString::fromLatin1(QUrl::toPercentEncoding(line_));
    for (const QString &page :
         {QStringLiteral("/"), QStringLiteral("/?tv=1"), QStringLiteral("/linha?nome=") + lineQuery,
          QStringLiteral("/maquina?endereco=1&linha=") + lineQuery}) {
        const QString html = QString::fromStdString(get(c, page));
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;"))) << page.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << page.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<b>"))) << page.toStdString();
    }
    // A "%1" in a name is text too, not a place for the next figure.
    EXPECT_TRUE(QString::fromStdString(get(c, "/")).contains(QStringLiteral(">Prensa %1 &amp; 3</span>")));
    EXPECT_TRUE(QString::fromStdString(get(c, QStringLiteral("/maquina?endereco=1&linha=") + lineQuery))
                    .contains(QStringLiteral("&lt;b&gt;correia&lt;/b&gt; &amp; &quot;polia&quot;")));
    // The poll's moment as the board writes every date, whatever the PC's locale.
    const QDateTime faultAt = QDateTime::fromString(faultAt_, Qt::ISODate);
    EXPECT_TRUE(QString::fromStdString(get(c, QStringLiteral("/maquina?endereco=1&linha=") + lineQuery))
                    .contains(QStringLiteral("<td>%1</td><td>%2</td><td>falha</td>")
                                  .arg(faultAt.toString(QStringLiteral("dd/MM/yyyy")),
                                       faultAt.toString(QStringLiteral("HH:mm:ss")))));

    // The due list is the command line's, the marks are made from it.
    for (const bool csv : {false, true}) {
        const QStringList format =
            csv ? QStringList{} : QStringList{QStringLiteral("--format"), QStringLiteral("json")};
        EXPECT_EQ(QByteArray::fromStdString(get(c, QStringLiteral("/api/manutencao?linha=") + lineQuery
                                                       + (csv ? QStringLiteral("&formato=csv") : QString()))),
                  cli(QStringList{QStringLiteral("maintenance"), QStringLiteral("due")} + format));
    }
    EXPECT_EQ(tileOf(plant, line_, 2).value(QStringLiteral("Manutencoes vencidas")).toInt(), 2);
    EXPECT_TRUE(tileOf(plant, line_, 2).value(QStringLiteral("Manutencao atrasada")).toBool());
    EXPECT_EQ(tileOf(plant, line_, 1).value(QStringLiteral("Manutencoes vencidas")).toInt(), 0);
    EXPECT_TRUE(QString::fromStdString(get(c, "/"))
                    .contains(QStringLiteral("<span class=\"marca atrasada\">Manutenção atrasada</span>")));
    EXPECT_TRUE(QString::fromStdString(get(c, QStringLiteral("/maquina?endereco=2&linha=") + lineQuery))
                    .contains(QStringLiteral("<li>Oleo &lt;troca&gt;: -100,0 h</li>")));

    // Requests the server refuses, with their reasons.
    const std::vector<std::pair<QString, QString>> refused{
        {QStringLiteral("/api/resultados?de=32/13/2026"), QStringLiteral("Data invalida (DD/MM/AAAA): 32/13/2026")},
        {QStringLiteral("/api/resultados?de=02/01/2026&ate=01/01/2026"),
         QStringLiteral("Data final anterior a data inicial.")},
        {QStringLiteral("/api/resultados?de=01/01/2024&ate=01/01/2026"), kRangeTooLong},
        {QStringLiteral("/api/resultados?enderecos=1%27%20OR%20%271%27%3D%271"),
         QStringLiteral("Endereco invalido (de 1 a 247): 1' OR '1'='1")}};
    for (const auto &[path, reason] : refused)
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(get(c, path, 400)))
                      .object()
                      .value(QStringLiteral("erro"))
                      .toString(),
                  reason);
    EXPECT_EQ(QJsonDocument::fromJson(
                  QByteArray::fromStdString(get(c, "/api/resultados?linha=x%27;DROP%20TABLE%20Geral", 404)))
                  .object()
                  .value(QStringLiteral("erro"))
                  .toString(),
              QStringLiteral("Linha desconhecida: x';DROP TABLE Geral"));
}

TEST_P(PlantBoard, TilesFollowTheLiveTable)
{
    RunningBoard board(boardDir_);
    ASSERT_TRUE(board.started());
    const httplib::Client c = board.client();
    QJsonObject plant = QJsonDocument::fromJson(QByteArray::fromStdString(get(c, "/api/planta"))).object();
    const QString todayIso = QDate::currentDate().toString(Qt::ISODate);
    // A fresh row shows its state; a row older than three poll intervals and a
    // unit without a row show "sem dados".
    EXPECT_EQ(tileOf(plant, line_, 1).value(QStringLiteral("Estado agora")).toString(), QStringLiteral("Trabalhando"));
    EXPECT_EQ(tileOf(plant, line_, 1).value(QStringLiteral("Desde")).toString(),
              todayIso + QStringLiteral("T08:30:00"));
    EXPECT_EQ(tileOf(plant, line_, 1).value(QStringLiteral("Falha")).toString(), QStringLiteral("falha"));
    EXPECT_EQ(tileOf(plant, line_, 2).value(QStringLiteral("Estado agora")).toString(), QStringLiteral("sem dados"));
    EXPECT_EQ(tileOf(plant, line_, 3).value(QStringLiteral("Estado agora")).toString(), QStringLiteral("sem dados"));
    EXPECT_EQ(tileOf(plant, QStringLiteral("tornos"), 1).value(QStringLiteral("Estado agora")).toString(),
              QStringLiteral("sem dados"));
    const qint64 version = plant.value(QStringLiteral("versao")).toInteger();

    ASSERT_TRUE(execSql(admin_,
                        QStringLiteral("UPDATE tbAoVivo SET Estado = 'Parado', Desde = ?, LeituraUtc = ? "
                                       "WHERE Linha = ? AND Endereco = 2"),
                        {todayIso + QStringLiteral("T09:10:00"), isoNow(), line_}));
    board.board().refreshNow();
    plant = QJsonDocument::fromJson(QByteArray::fromStdString(get(c, "/api/planta"))).object();
    EXPECT_GT(plant.value(QStringLiteral("versao")).toInteger(), version);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(get(c, "/api/versao")))
                  .object()
                  .value(QStringLiteral("versao"))
                  .toInteger(),
              plant.value(QStringLiteral("versao")).toInteger());
    EXPECT_EQ(tileOf(plant, line_, 2).value(QStringLiteral("Estado agora")).toString(), QStringLiteral("Parado"));
    EXPECT_TRUE(QString::fromStdString(get(c, "/")).contains(QStringLiteral("st-parado")));

    // Nothing changed: a tick rebuilds nothing and the version stays.
    const quint64 before = board.board().version();
    board.board().refreshNow();
    EXPECT_EQ(board.board().version(), before);
}

TEST_P(PlantBoard, FiftyBrowsersCostTheDatabaseWhatOneDoes)
{
    RunningBoard board(boardDir_);
    ASSERT_TRUE(board.started());
    const QString lineQuery = QString::fromLatin1(QUrl::toPercentEncoding(line_));
    const QStringList pages{QStringLiteral("/"),
                            QStringLiteral("/api/versao"),
                            QStringLiteral("/api/planta"),
                            QStringLiteral("/linha?nome=") + lineQuery,
                            QStringLiteral("/maquina?endereco=1&linha=") + lineQuery,
                            QStringLiteral("/api/resultados?linha=") + lineQuery,
                            QStringLiteral("/oee?linha=") + lineQuery,
                            QStringLiteral("/api/oee?linha=") + lineQuery};
    auto browse = [&](int browsers) {
        // New data first, so that every page is made afresh.
        EXPECT_TRUE(execSql(admin_,
                            QStringLiteral("INSERT INTO tbFalhas (Linha, Endereco, NomeServo, Data_Tx, Hora_Tx, "
                                           "Estado_Servo, Motivo_Falha) VALUES (?, 2, 'x', ?, ?, 'ok', '')"),
                            {line_, isoNow(), isoNow()}));
        board.board().refreshNow();
        const quint64 before = board.board().databasePasses();
        std::vector<std::thread> threads;
        std::atomic<int> answered{0};
        for (int b = 0; b < browsers; ++b)
            threads.emplace_back([&] {
                httplib::Client c = board.client();
                for (const QString &page : pages) {
                    const auto r = c.Get(page.toStdString());
                    if (r && r->status == 200)
                        ++answered;
                }
            });
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(answered, browsers * int(pages.size()));
        return board.board().databasePasses() - before;
    };
    const quint64 one = browse(1);
    EXPECT_EQ(one, 5u); // the line page, the machine page, the results, the OEE page and its document: each made once
    EXPECT_EQ(browse(50), one);
}

INSTANTIATE_TEST_SUITE_P(Board, PlantBoard, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

// A past Monday with a calendar of two shifts (one named like markup), an
// ideal cycle, rejects and a plant list of reasons (one like markup too).
class OeeBoard : public PlantBoard {
protected:
    void SetUp() override
    {
        PlantBoard::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        admin_.setLine(line_);
        OeeTables tables(admin_);
        oee::ShiftCalendar calendar;
        for (const auto &[name, start, end, breaks] :
             {std::tuple{QStringLiteral("Manhã"), "06:00", "14:00", "10:00-10:15"},
              std::tuple{kXssShift, "14:00", "22:00", ""}}) {
            QString why;
            const auto shift = oee::makeShift(name, QLatin1String(start), QLatin1String(end), QStringLiteral("1-7"),
                                              QLatin1String(breaks), &why);
            ASSERT_TRUE(shift) << why.toStdString();
            calendar.shifts.push_back(*shift);
        }
        ASSERT_TRUE(tables.saveCalendar(calendar)) << tables.lastError().toStdString();
        ASSERT_TRUE(tables.setIdealCycle(1, 60.0)) << tables.lastError().toStdString();
        ASSERT_TRUE(tables.setRejects(1, kDay, QStringLiteral("Manhã"), 2, QStringLiteral("eva"),
                                      QDateTime(kDay, QTime(15, 0), Qt::UTC)))
            << tables.lastError().toStdString();
        ASSERT_TRUE(tables.saveReasonList(reasons_)) << tables.lastError().toStdString();
        // Unit 1 works from 06:05 with a stop 09:00-09:40 and ends at 15:00;
        // unit 2 stops 07:00-13:00.
        const QString d = kDay.toString(QStringLiteral("dd/MM/yyyy"));
        const std::vector<std::tuple<int, qint64, const char *, const char *>> events{
            {1, 100, "HLinOn", "06:00:00"}, {1, 100, "Hon", "06:05:00"}, {1, 270, "Hoff", "09:00:00"},
            {1, 270, "Hon", "09:40:00"},    {1, 600, "Hoff", "15:00:00"}, {2, 5, "HLinOn", "06:00:00"},
            {2, 5, "Hon", "06:00:00"},      {2, 30, "Hoff", "07:00:00"},  {2, 30, "Hon", "13:00:00"}};
        for (const auto &[unit, counter, column, time] : events)
            ASSERT_TRUE(execSql(admin_,
                                QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, "
                                               "HORATX, DataLin, %1) VALUES (?, ?, 'x', ?, ?, '23:00:00', ?, ?)")
                                    .arg(QLatin1String(column)),
                                {line_, unit, counter, d, d, QLatin1String(time)}));
    }

    oee::Request request(const QString &shift = QString()) const
    {
        oee::Request r;
        r.from = kDay;
        r.to = kDay;
        r.now = QDateTime::currentDateTime();
        r.shift = shift;
        const QStringList names{kXssName, QStringLiteral("Torno; \"2\""), QStringLiteral("Prensa %1 & 3")};
        for (int a = 1; a <= names.size(); ++a)
            r.machines.push_back({a, names[a - 1]});
        return r;
    }
    std::vector<oee::Stop> stops()
    {
        QString error;
        const auto s = oee::computeStops(admin_, request(), kDefaultMinStopSecs, &error);
        EXPECT_TRUE(s) << error.toStdString();
        return s.value_or(std::vector<oee::Stop>{});
    }
    QString query(const QString &rest = QString()) const
    {
        return QStringLiteral("linha=%1&de=%2&ate=%2")
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(line_)), kDay.toString(Qt::ISODate))
               + rest;
    }

    const QDate kDay{2026, 3, 2};
    const QString kXssShift = QStringLiteral("<script>alert(1)</script>");
    const QStringList reasons_{QStringLiteral("Setup"), QStringLiteral("<script>alert(2)</script>"),
                               QStringLiteral("Falta de material")};
};

QString rowHtml(const QStringList &cells)
{
    QString r = QStringLiteral("<tr>");
    for (const QString &c : cells)
        r += QStringLiteral("<td>") + htmlText(c) + QStringLiteral("</td>");
    return r;
}

TEST_P(OeeBoard, PageAndDocumentsShowTheSharedTables)
{
    RunningBoard board(boardDir_);
    ASSERT_TRUE(board.started());
    const httplib::Client c = board.client();
    QString error;
    const auto rows = oee::computeRows(admin_, request(), &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 6u);
    const auto shiftRows = oee::computeRows(admin_, request(QStringLiteral("Manhã")), &error);
    ASSERT_TRUE(shiftRows) << error.toStdString();
    const std::vector<oee::Stop> st = stops();
    ASSERT_EQ(st.size(), 4u);

    // The documents are the shared tables of the same rows, as the command line prints them.
    struct Case {
        QString rest;
        oee::Table table;
    };
    const std::vector<Case> cases{
        {QString(), oee::oeeTable(*rows, {oee::Period::Shift, true})},
        {QStringLiteral("&por=turno&total=1"), oee::oeeTable(*rows, {oee::Period::Shift, false})},
        {QStringLiteral("&por=dia&total=1"), oee::oeeTable(*rows, {oee::Period::Day, false})},
        {QStringLiteral("&por=periodo"), oee::oeeTable(*rows, {oee::Period::Range, true})},
        {QStringLiteral("&turno=Manh%C3%A3"), oee::oeeTable(*shiftRows, {oee::Period::Shift, true})},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(QByteArray::fromStdString(get(c, QStringLiteral("/api/oee?") + query(k.rest))),
                  jsonDocument(oee::tableJson(k.table)))
            << k.rest.toStdString();
        EXPECT_EQ(QByteArray::fromStdString(get(c, QStringLiteral("/api/oee?") + query(k.rest + "&formato=csv"))),
                  oee::tableCsv(k.table, CsvBom::Without))
            << k.rest.toStdString();
    }
    const oee::Table pareto = oee::paretoTable(oee::pareto(st));
    const oee::Table stopList = oee::stopsTable(st);
    EXPECT_EQ(QByteArray::fromStdString(get(c, QStringLiteral("/api/pareto?") + query())),
              jsonDocument(oee::tableJson(pareto)));
    EXPECT_EQ(QByteArray::fromStdString(get(c, QStringLiteral("/api/paradas?") + query(QStringLiteral("&formato=csv")))),
              oee::tableCsv(stopList, CsvBom::Without));
    EXPECT_EQ(QJsonDocument::fromJson(
                  QByteArray::fromStdString(get(c, QStringLiteral("/api/oee?") + query(QStringLiteral("&por=mes")), 400)))
                  .object()
                  .value(QStringLiteral("erro"))
                  .toString(),
              kBadGrouping + QStringLiteral("mes"));

    // The page shows the same cells, escaped, in the same order.
    const QString page = QString::fromStdString(get(c, QStringLiteral("/oee?") + query()));
    for (const oee::Table &t : {oee::oeeTable(*rows, {oee::Period::Shift, true}),
                                oee::oeeTable(*rows, {oee::Period::Shift, false}),
                                oee::oeeTable(*rows, {oee::Period::Day, false}), pareto, stopList})
        for (const QStringList &cells : t.rows)
            EXPECT_TRUE(page.contains(rowHtml(cells))) << rowHtml(cells).toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<option value=\"&lt;script&gt;alert(1)&lt;/script&gt;\">")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img")));
    // Nobody with the right: no forms.
    EXPECT_FALSE(page.contains(QStringLiteral("<form class=\"motivo\"")));
}

TEST_P(OeeBoard, OnlyAUserWithTheRightGivesAStopItsReason)
{
    QFile users(tmp_.filePath(QStringLiteral("usuarios")));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write(userEntryLine(QStringLiteral("ana"), QStringLiteral("senha boa"), 1000, {kRightReasons}).toUtf8()
                + "\n" + userEntryLine(QStringLiteral("rui"), QStringLiteral("outra"), 1000).toUtf8() + "\n");
    users.close();
    Access access;
    QString error;
    ASSERT_TRUE(access.loadUsers(users.fileName(), &error)) << error.toStdString();
    RunningBoard board(boardDir_, &access);
    ASSERT_TRUE(board.started());
    httplib::Client c = board.client();
    const httplib::Headers ana{{"Authorization", "Basic " + QByteArray("ana:senha boa").toBase64().toStdString()}};
    const httplib::Headers rui{{"Authorization", "Basic " + QByteArray("rui:outra").toBase64().toStdString()}};

    // The page the user with the right gets has a form a stop, with her token.
    const auto page = c.Get((QStringLiteral("/oee?") + query()).toStdString(), ana);
    ASSERT_TRUE(page);
    const QString html = QString::fromStdString(page->body);
    EXPECT_EQ(html.count(QStringLiteral("<form class=\"motivo\"")), 4);
    EXPECT_TRUE(html.contains(QStringLiteral("<option value=\"&lt;script&gt;alert(2)&lt;/script&gt;\">")));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("name=\"token\" value=\"([0-9a-f]{64})\"")).match(html);
    ASSERT_TRUE(m.hasMatch());
    const std::string token = m.captured(1).toStdString();
    EXPECT_EQ(QByteArray::fromStdString(token), access.formToken(QStringLiteral("ana")));
    const auto ruiPage = c.Get((QStringLiteral("/oee?") + query()).toStdString(), rui);
    ASSERT_TRUE(ruiPage);
    EXPECT_FALSE(QString::fromStdString(ruiPage->body).contains(QStringLiteral("<form class=\"motivo\"")));

    const oee::Stop stop = stops().at(1); // unit 1, 09:00-09:40
    const std::string start = stop.start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const std::string line = QUrl::toPercentEncoding(line_).toStdString();
    auto form = [&](const std::string &reason, const std::string &formToken, const std::string &at) {
        return "linha=" + line + "&endereco=" + std::to_string(stop.address) + "&inicio=" + at
               + "&motivo=" + QUrl::toPercentEncoding(QString::fromStdString(reason)).toStdString()
               + "&token=" + formToken;
    };
    auto with = [](httplib::Headers h, const char *key, const char *value) {
        h.emplace(key, value);
        return h;
    };
    const std::string ruiToken = access.formToken(QStringLiteral("rui")).toStdString();
    struct Case {
        const char *name;
        httplib::Headers headers;
        std::string body;
        int status;
        QString erro;
    };
    const std::vector<Case> refused{
        {"no right", rui, form("Setup", ruiToken, start), 403, kNoReasonRight},
        {"another site", with(ana, "Origin", "https://elsewhere.example"), form("Setup", token, start), 403,
         kCrossOrigin},
        {"another port", with(ana, "Origin", "http://127.0.0.1:1"), form("Setup", token, start), 403, kCrossOrigin},
        {"an opaque origin", with(ana, "Origin", "null"), form("Setup", token, start), 403, kCrossOrigin},
        {"another site's page", with(ana, "Referer", "https://elsewhere.example/oee"), form("Setup", token, start),
         403, kCrossOrigin},
        {"no token", ana, form("Setup", "", start), 403, kBadFormToken},
        {"another user's token", ana, form("Setup", ruiToken, start), 403, kBadFormToken},
        {"not in the list", ana, form("Ferias", token, start), 400, kReasonNotInList + QStringLiteral("Ferias")},
        {"no such stop", ana, form("Setup", token, "2026-03-02T09:00:01"), 404,
         kStopNotFound.arg(line_, QString::number(stop.address), QStringLiteral("02/03/2026 09:00:01"))},
        {"a start that is no time", ana, form("Setup", token, "ontem"), 400, kBadStopStart + QStringLiteral("ontem")},
    };
    for (const Case &k : refused) {
        const auto r = c.Post("/api/paradas/motivo", k.headers, k.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->status, k.status) << k.name;
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                      .object()
                      .value(QStringLiteral("erro"))
                      .toString(),
                  k.erro)
            << k.name;
    }
    EXPECT_EQ(stops().at(1).reason, QString());

    // The form of the page itself, from the board's own origin.
    const std::string origin = "http://127.0.0.1:" + std::to_string(board.port());
    const std::string back = "/oee?" + query().toStdString();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto r = c.Post("/api/paradas/motivo", with(ana, "Origin", origin.c_str()),
                          form("<script>alert(2)</script>", token, start) + "&voltar="
                              + QUrl::toPercentEncoding(QString::fromStdString(back)).toStdString(),
                          "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    if (GetParam() == Backend::PostgreSQL) {
        // Through the SELECT-only role the database refuses, and the page says so.
        Database asBoard;
        ASSERT_TRUE(asBoard.open(boardPath_)) << asBoard.lastError().toStdString();
        asBoard.setLine(line_);
        OeeTables tables(asBoard);
        ASSERT_FALSE(tables.setStopReason({stop.address, stop.start, stop.end, QStringLiteral("Setup"),
                                           QStringLiteral("ana"), QDateTime::currentDateTimeUtc()}));
        EXPECT_EQ(r->status, 500);
        EXPECT_EQ(QString::fromStdString(r->body),
                  QString::fromUtf8(messagePage(QStringLiteral("Motivo não gravado"),
                                                kReasonRefused.arg(tables.lastError()))));
        EXPECT_EQ(stops().at(1).reason, QString());
        return;
    }
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), back);
    const oee::Stop stored = stops().at(1);
    EXPECT_EQ(stored.reason, QStringLiteral("<script>alert(2)</script>"));
    EXPECT_EQ(stored.user, QStringLiteral("ana"));
    EXPECT_GE(stored.whenUtc, before);
    EXPECT_LE(stored.whenUtc, QDateTime::currentDateTimeUtc());
    // Shown at once, escaped, in the Pareto of the page it came back to.
    const auto after = c.Get(back, ana);
    ASSERT_TRUE(after);
    EXPECT_TRUE(QString::fromStdString(after->body)
                    .contains(rowHtml(oee::paretoTable(oee::pareto(stops())).rows.front())));
    EXPECT_TRUE(QString::fromStdString(after->body).contains(QStringLiteral("<td>&lt;script&gt;alert(2)&lt;/script&gt;</td>")));
    EXPECT_FALSE(QString::fromStdString(after->body).contains(QStringLiteral("<script>alert")));
}

TEST_P(OeeBoard, AChangeToAnyProductionTableShowsAtTheNextTick)
{
    RunningBoard board(boardDir_);
    ASSERT_TRUE(board.started());
    OeeTables tables(admin_);
    const auto calendar = tables.calendar();
    ASSERT_TRUE(calendar);
    const oee::Stop stop = stops().at(1);
    // Each change keeps the tables' row counts where it can: the stamp must see the contents.
    const std::vector<std::pair<const char *, std::function<bool()>>> changes{
        {"a shift's hours in place",
         [&] {
             oee::ShiftCalendar c = *calendar;
             c.shifts.front().start = QTime(6, 30);
             return tables.saveCalendar(c);
         }},
        {"a day off",
         [&] {
             oee::ShiftCalendar c = *calendar;
             c.daysOff.insert(kDay);
             return tables.saveCalendar(c);
         }},
        {"an ideal cycle's value", [&] { return tables.setIdealCycle(1, 45.0); }},
        {"the rejects of a shift",
         [&] {
             return tables.setRejects(1, kDay, QStringLiteral("Manhã"), 3, QStringLiteral("eva"),
                                      QDateTime::currentDateTimeUtc());
         }},
        {"the reasons' list", [&] { return tables.saveReasonList({QStringLiteral("Setup")}); }},
        {"the shortest stop", [&] { return tables.saveMinStopSecs(600); }},
        {"a stop's reason",
         [&] {
             return tables.setStopReason({stop.address, stop.start, stop.end, QStringLiteral("Setup"),
                                          QStringLiteral("eva"), QDateTime::currentDateTimeUtc()});
         }},
        // As the live readings write it: with the unit's live row.
        {"a piece block with its live reading",
         [&] {
             LiveRows live(admin_);
             const QDateTime read = QDateTime::currentDateTime();
             return live.write({{1, QStringLiteral("M1"), QStringLiteral("Trabalhando"), read, read, read.toUTC(), 5}},
                               {{1, 1000, 1060, 5, QByteArray("\x02\x01", 2)}});
         }},
    };
    for (const auto &[name, change] : changes) {
        board.board().refreshNow();
        const quint64 before = board.board().version();
        ASSERT_TRUE(change()) << name << ": " << tables.lastError().toStdString();
        board.board().refreshNow();
        EXPECT_GT(board.board().version(), before) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Board, OeeBoard, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);


// One board for the access cases, on an SQLite working directory.
class BoardAccess : public testing::Test {
protected:
    void SetUp() override
    {
        dados_ = tmp_.filePath(QStringLiteral("dados"));
        makeBoardDir(dados_, QString(), QString(), {QStringLiteral("Prensa 1")});
        QFile token(tmp_.filePath(QStringLiteral("token")));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("segredo-de-teste-0123456789\n");
        token.close();
        QFile users(tmp_.filePath(QStringLiteral("usuarios")));
        ASSERT_TRUE(users.open(QIODevice::WriteOnly));
        users.write(userEntryLine(QStringLiteral("ana"), QStringLiteral("senha boa"), 1000).toUtf8() + "\n");
        users.close();
        QString error;
        ASSERT_TRUE(tokenOnly_.loadToken(token.fileName(), &error)) << error.toStdString();
        ASSERT_TRUE(both_.loadToken(token.fileName(), &error)) << error.toStdString();
        ASSERT_TRUE(both_.loadUsers(users.fileName(), &error)) << error.toStdString();
    }
    QTemporaryDir tmp_;
    QString dados_;
    Access tokenOnly_;
    Access both_;
};

TEST_F(BoardAccess, OnlyTheTokenOrAUserGetsIn)
{
    const std::string basicGood = "Basic " + QByteArray("ana:senha boa").toBase64().toStdString();
    const std::string basicBad = "Basic " + QByteArray("ana:senha ruim").toBase64().toStdString();
    struct Case {
        const char *name;
        std::string path;
        httplib::Headers headers;
        int tokenOnly; // the status with a token file alone
        int both;      // with a users file too: a wrong token may still be a user's browser
    };
    const std::vector<Case> cases{
        {"nothing", "/api/planta", {}, 401, 401},
        {"wrong token in the address", "/api/planta?token=segredo-errado", {}, 403, 403},
        {"wrong cookie", "/api/planta", {{"Cookie", "qm7305_token=segredo-de-teste-0123456788"}}, 403, 401},
        {"wrong bearer", "/api/planta", {{"Authorization", "Bearer segredo"}}, 403, 401},
        {"wrong password", "/api/planta", {{"Authorization", basicBad}}, 401, 401},
        {"right cookie", "/", {{"Cookie", "a=b; qm7305_token=segredo-de-teste-0123456789"}}, 200, 200},
        {"right bearer", "/api/planta", {{"Authorization", "Bearer segredo-de-teste-0123456789"}}, 200, 200},
        {"right password", "/linha?nome=", {{"Authorization", basicGood}}, 401, 200},
        {"static file too", "/static/quadro.js", {}, 401, 401},
    };
    for (const Access *access : {&tokenOnly_, &both_}) {
        RunningBoard board(dados_, access);
        ASSERT_TRUE(board.started());
        httplib::Client c = board.client();
        for (const Case &k : cases) {
            const int status = access == &tokenOnly_ ? k.tokenOnly : k.both;
            const auto r = c.Get(k.path, k.headers);
            ASSERT_TRUE(r) << k.name;
            EXPECT_EQ(r->status, status) << k.name;
            if (k.path.rfind("/api/", 0) == 0 && status >= 400) {
                EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                              .object()
                              .value(QStringLiteral("erro"))
                              .toString(),
                          status == 401 ? kAccessNeeded : kTokenRefused)
                    << k.name;
            }
        }
    }
    RunningBoard board(dados_, &tokenOnly_);
    ASSERT_TRUE(board.started());
    httplib::Client c = board.client();
    // The right token in the address becomes a cookie and leaves the address.
    const auto r = c.Get("/maquina?token=segredo-de-teste-0123456789&linha=&endereco=1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/maquina?endereco=1&linha=");
    EXPECT_EQ(r->get_header_value("Set-Cookie"),
              "qm7305_token=segredo-de-teste-0123456789; Path=/; HttpOnly; SameSite=Strict");
    // Never to another site: "//host/..." is a path of this one.
    const auto away = c.Get("//elsewhere.example/x?token=segredo-de-teste-0123456789");
    ASSERT_TRUE(away);
    EXPECT_EQ(away->status, 303);
    EXPECT_EQ(away->get_header_value("Location"), "/elsewhere.example/x");
    // Every answer carries the browser's guards.
    EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "same-origin");
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"),
              "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
              "form-action 'self'; base-uri 'none'; frame-ancestors 'none'");

    // A request larger than the bound is refused before it is read.
    const auto big = c.Post("/api/planta", {{"Authorization", "Bearer segredo-de-teste-0123456789"}},
                            std::string(kMaxRequestBody + 1, 'x'), "text/plain");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
}

TEST(BoardUsers, TheUsersFileGivesRightsByName)
{
    QTemporaryDir tmp;
    const QString plain = userEntryLine(QStringLiteral("ana"), QStringLiteral("x"), 1000);
    struct Case {
        QString line;
        bool loads;
        bool reasons;
        QString error;
    };
    const QString path = tmp.filePath(QStringLiteral("usuarios"));
    const std::vector<Case> cases{
        {plain, true, false, QString()},
        {plain + QStringLiteral(":motivos"), true, true, QString()},
        {plain + QStringLiteral(":"), true, false, QString()},
        {plain + QStringLiteral(":admin"), false, false,
         QStringLiteral("Linha 1 de %1: direito desconhecido em \"admin\" (conhecido: motivos)").arg(path)},
        {plain + QStringLiteral(":motivos:x"), false, false,
         QStringLiteral("Linha 1 de %1 invalida: use qm7305-web --hash-password").arg(path)},
    };
    for (const Case &k : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(k.line.toUtf8() + "\n");
        f.close();
        Access access;
        QString error;
        EXPECT_EQ(access.loadUsers(path, &error), k.loads) << k.line.toStdString();
        EXPECT_EQ(error, k.error) << k.line.toStdString();
        EXPECT_EQ(access.hasRight(QStringLiteral("ana"), kRightReasons), k.reasons) << k.line.toStdString();
    }

    // The program writes the line with the right, and refuses one it does not know.
    for (const auto &[rights, code, out, err] :
         {std::tuple{"motivos", 0, QStringLiteral(":motivos"), QByteArray()},
          std::tuple{"tudo", 2, QString(), QByteArray("Direito desconhecido em --direitos (conhecido: motivos): tudo\n")}}) {
        QProcess p;
        p.start(QStringLiteral(QM_WEB_BINARY), {QStringLiteral("--hash-password"), QStringLiteral("ana"),
                                                QStringLiteral("--direitos"), QLatin1String(rights)});
        p.write("senha boa\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), code) << rights;
        EXPECT_EQ(p.readAllStandardError(), err) << rights;
        const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (out.isEmpty()) {
            EXPECT_EQ(line, QString()) << rights;
            continue;
        }
        EXPECT_TRUE(line.startsWith(QStringLiteral("ana:pbkdf2-sha256:210000:"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(out)) << line.toStdString();
        EXPECT_EQ(line.count(QLatin1Char(':')), 5) << line.toStdString();
    }
}

TEST(BoardProgram, RefusesTheNetworkWithoutAccessControl)
{
    QTemporaryDir tmp;
    const CliRun r =
        runProgram(QStringLiteral(QM_WEB_BINARY),
                   {QStringLiteral("--dados"), tmp.path(), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err, QByteArray("Recusado: para escutar em 0.0.0.0 (fora deste PC) informe --token-file ou "
                                "--users-file\n"));
}

TEST(BoardProgram, UnreadableSettingsEndWithOne)
{
    QTemporaryDir tmp;
    const CliRun r =
        runProgram(QStringLiteral(QM_WEB_BINARY),
                   {QStringLiteral("--dados"), tmp.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ("Arquivo de configuracao ilegivel: "
                      + QDir(tmp.path()).filePath(QStringLiteral("QM7305Konfg.txt")) + "\n")
                         .toUtf8());
}

} // namespace
} // namespace qm::web
