/*
 * Builds and runs the board's HTTP server on cpp-httplib. The constructor loads the style and
 * script resources and registers every route; bind() picks the port, and serve() blocks in the
 * listen loop until stop(). Before routing, every request passes authorized(), which accepts a
 * query token (turned into a cookie by a redirect), a cookie or Bearer token, or HTTP Basic
 * credentials. Range and OEE routes parse their query into a RangeRequest and check the line
 * against the current snapshot. They then ask BoardService::cached for a document made on the
 * worker's Station, under a key built from every parameter that changes the output; a leading
 * kFailed byte turns that document into a 404. The one write, giveReason, checks the user's right,
 * the origin and the form token before handing the write to the worker and refreshing the board.
 */
#include "web/web_server.h"

#include "core/analytics/result_csv.h"
#include "core/analytics/result_json.h"
#include "core/analytics/timeline.h"
#include "core/maintenance/due_list.h"
#include "core/oee/oee_table.h"
#include "core/settings/line_name.h"
#include "core/station.h"
#include "web/board_pages.h"

#include <QFile>
#include <QJsonObject>
#include <QUrl>
#include <httplib.h>

namespace qm::web {

namespace {

const char *const kHtml = "text/html; charset=utf-8";
const char *const kJson = "application/json; charset=utf-8";
const char *const kCsv = "text/csv; charset=utf-8";
// The cookie that authorized() sets from a ?token= query, percent-encoded, and that cookieToken()
// reads back on later requests.
const std::string kCookieName = "qm7305_token";
// Marks an answer the worker could not make: the rest is why.
const char kFailed = '\x01';

// An absent parameter and one present but empty both come back empty, and callers test isEmpty, so
// they treat both as not given.
QString queryParam(const httplib::Request &req, const char *name)
{
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

// A missing or unreadable resource yields an empty array, so the static routes then serve an empty
// body instead of failing.
QByteArray resource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A prefix test: rfind from position 0 can only match at the start, so "/api/..." paths get JSON
// errors and every other path gets an HTML page.
bool isApi(const httplib::Request &req)
{
    return req.path.rfind("/api/", 0) == 0;
}

// Sets the status and a body in the form the client expects: a JSON object with a single "erro"
// field for API paths, a message page otherwise.
void refuseRequest(const httplib::Request &req, httplib::Response &res, int status, const QString &text)
{
    res.status = status;
    if (isApi(req))
        res.set_content(jsonDocument(QJsonObject{{QStringLiteral("erro"), text}}).toStdString(), kJson);
    else
        res.set_content(messagePage(QStringLiteral("QM-7305"), text).toStdString(), kHtml);
}

// Splits the Cookie header on ';', trims each pair and returns the percent-decoded value of the
// first pair named kCookieName; for example "a=1; qm7305_token=x%2By" gives "x+y". The result is
// empty when there is no such cookie, which authorized() treats as no token given.
std::string cookieToken(const httplib::Request &req)
{
    const std::string cookies = req.get_header_value("Cookie");
    const QStringList parts = QString::fromStdString(cookies).split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const QString p = part.trimmed();
        if (p.startsWith(QString::fromStdString(kCookieName) + QLatin1Char('=')))
            return QByteArray::fromPercentEncoding(p.mid(int(kCookieName.size()) + 1).toLatin1()).toStdString();
    }
    return std::string();
}

// The range a request names: the line, the addresses, the dates (the board's
// today when not given); `error` set when it is refused.
RangeRequest rangeOf(const httplib::Request &req, const char *lineKey, const char *unitsKey, const QDate &today)
{
    RangeRequest r;
    r.line = queryParam(req, lineKey);
    const QString units = queryParam(req, unitsKey);
    // Each comma-separated address must parse as 1 to 247, and the first bad one stops parsing and
    // becomes the error. Empty parts are skipped, and accepted numbers are re-rendered, so " 007"
    // is stored as "7" and the cache keys stay alike.
    for (const QString &u : units.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int a = u.trimmed().toInt(&ok);
        if (!ok || a < 1 || a > 247) {
            r.error = QStringLiteral("Endereco invalido (de 1 a 247): ") + u;
            return r;
        }
        r.units << QString::number(a);
    }
    r.from = today;
    r.to = today;
    // "de" and "ate" override from and to independently; an unparsable text stops parsing with
    // kBadFormDate followed by that text.
    for (const auto &[key, date] : {std::pair{"de", &r.from}, std::pair{"ate", &r.to}}) {
        const QString text = queryParam(req, key);
        if (text.isEmpty())
            continue;
        const auto d = parseFormDate(text);
        if (!d) {
            r.error = kBadFormDate + text;
            return r;
        }
        *date = *d;
    }
    // daysTo counts whole days, so a single day is 0. A range is accepted up to daysTo 365, which
    // is 366 calendar days counting both ends; one more day reaches kMaxRangeDays and is refused.
    if (r.to < r.from)
        r.error = kRangeReversed;
    else if (r.from.daysTo(r.to) >= kMaxRangeDays)
        r.error = kRangeTooLong;
    return r;
}

// Linear search by exact line name; the pointer points into snap.lines, so it is valid only while
// snap lives.
const LineBoard *findLine(const PlantSnapshot &snap, const QString &line)
{
    for (const LineBoard &l : snap.lines)
        if (l.line == line)
            return &l;
    return nullptr;
}

// Null when either the line or that address on it is missing.
const MachineTile *findTile(const PlantSnapshot &snap, const QString &line, int address)
{
    if (const LineBoard *l = findLine(snap, line))
        for (const MachineTile &t : l->machines)
            if (t.address == address)
                return &t;
    return nullptr;
}

// Origin (or, without it, Referer) names this server as the browser reached
// it; neither sent: the form token alone decides.
bool sameOrigin(const httplib::Request &req)
{
    // Host as the browser sent it, lower-cased, for example "board:8080".
    const QString host = QString::fromStdString(req.get_header_value("Host")).toLower();
    // Only the first header present is checked: an Origin decides alone, and Referer is read only
    // when Origin is absent.
    for (const char *header : {"Origin", "Referer"}) {
        if (!req.has_header(header))
            continue;
        const QUrl url(QString::fromStdString(req.get_header_value(header)));
        // A header that is present but unparsable, or that has no host, is refused rather than
        // skipped.
        if (!url.isValid() || url.host().isEmpty())
            return false;
        QString authority = url.host().toLower();
        // QUrl returns an IPv6 host without brackets; they are put back so it compares equal to a
        // Host header such as "[::1]:8080".
        if (authority.contains(QLatin1Char(':')))
            authority = QLatin1Char('[') + authority + QLatin1Char(']');
        if (url.port() != -1)
            authority += QLatin1Char(':') + QString::number(url.port());
        return authority == host;
    }
    // With neither header sent there is no objection here; giveReason still requires the form
    // token.
    return true;
}

// Only the exact value "csv" selects CSV; any other value, or none, gives the route's JSON.
bool wantsCsv(const httplib::Request &req)
{
    return queryParam(req, "formato") == QLatin1String("csv");
}

// A document starting with kFailed is answered as a 404, with the remaining bytes as the message;
// any other document is sent unchanged with the given type.
void sendMade(const httplib::Request &req, httplib::Response &res, const QByteArray &made, const char *type)
{
    if (made.startsWith(kFailed)) {
        refuseRequest(req, res, 404, QString::fromUtf8(made.mid(1)));
        return;
    }
    res.set_content(made.toStdString(), type);
}

} // namespace

// The resources are read once here, so the static routes answer from memory; routes are registered
// before any bind() or serve() can be called.
WebServer::WebServer(BoardService &board, const Access &access)
    : board_(board), access_(access), server_(std::make_unique<httplib::Server>())
{
    css_ = resource(QStringLiteral(":/web/quadro.css"));
    js_ = resource(QStringLiteral(":/web/quadro.js"));
    routes();
}

// Stopping in the destructor asks a serve() running on another thread to leave its loop before
// server_ is destroyed.
WebServer::~WebServer()
{
    stop();
}

// With port 0, httplib chooses a free port and its number is kept in port_; a fixed port is kept
// on success and becomes -1 on failure. error must not be null, because it is written on failure.
bool WebServer::bind(const QString &host, int port, QString *error)
{
    const std::string h = host.toStdString();
    if (port == 0)
        port_ = server_->bind_to_any_port(h);
    else
        port_ = server_->bind_to_port(h, port) ? port : -1;
    if (port_ > 0)
        return true;
    *error = QStringLiteral("Nao foi possivel escutar em %1:%2").arg(host).arg(port);
    return false;
}

// Blocks the calling thread in httplib's accept loop until stop(); bind() must have succeeded
// first.
void WebServer::serve()
{
    server_->listen_after_bind();
}

void WebServer::stop()
{
    server_->stop();
}

// Runs before routing for every request. It returns true to let the route answer, and false when
// res already holds a refusal or a redirect. The order is: a ?token= in the query, then a cookie
// or Bearer token, then Basic credentials, and finally 401.
bool WebServer::authorized(const httplib::Request &req, httplib::Response &res) const
{
    // When access is not required every request passes, the POST included; giveReason still checks
    // its user and right itself.
    if (!access_.required())
        return true;
    // A wrong query token is refused at once, without falling through to the cookie or to Basic
    // credentials.
    if (access_.hasToken() && req.has_param("token")) {
        if (!access_.tokenMatches(QByteArray::fromStdString(req.get_param_value("token")))) {
            refuseRequest(req, res, 403, kTokenRefused);
            return false;
        }
        // The token goes into a cookie and out of the address bar.
        QString location = QString::fromStdString(req.path);
        // Never elsewhere: "//host/..." would send the browser to another site.
        while (location.startsWith(QStringLiteral("//")))
            location.remove(0, 1);
        // Every other parameter is kept and percent-encoded again, so the redirect reopens the
        // same page without the token: /oee?linha=L1&token=t leads to /oee?linha=L1.
        QStringList rest;
        for (const auto &[key, value] : req.params)
            if (key != "token")
                rest << QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))) + QLatin1Char('=')
                            + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value)));
        if (!rest.isEmpty())
            location += QLatin1Char('?') + rest.join(QLatin1Char('&'));
        // Secure is added only when a proxy reports https in X-Forwarded-Proto. HttpOnly keeps
        // page scripts from reading the cookie, and SameSite=Strict keeps other sites' requests
        // from carrying it.
        const bool secure = req.get_header_value("X-Forwarded-Proto") == "https";
        res.set_header("Set-Cookie",
                       kCookieName + "="
                           + QUrl::toPercentEncoding(QString::fromStdString(req.get_param_value("token"))).toStdString()
                           + "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : ""));
        // 303 makes the browser repeat the request as a GET at location, now carrying the cookie;
        // returning false ends this request with the redirect.
        res.set_redirect(location.toStdString(), 303);
        return false;
    }
    if (access_.hasToken()) {
        // A Bearer header overrides the cookie when both are present; substr(7) drops the "Bearer
        // " prefix.
        std::string given = cookieToken(req);
        const std::string bearer = req.get_header_value("Authorization");
        if (bearer.rfind("Bearer ", 0) == 0)
            given = bearer.substr(7);
        // A wrong token is refused at once only when no users exist; with users it falls through,
        // so Basic credentials can still be tried.
        if (!given.empty()) {
            if (access_.tokenMatches(QByteArray::fromStdString(given)))
                return true;
            if (!access_.hasUsers()) {
                refuseRequest(req, res, 403, kTokenRefused);
                return false;
            }
        }
    }
    // Basic credentials pass when basicMatches accepts the text after "Basic ". Otherwise the
    // WWW-Authenticate header makes a browser ask for a user and password.
    if (access_.hasUsers()) {
        const std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Basic ", 0) == 0 && access_.basicMatches(QByteArray::fromStdString(auth.substr(6))))
            return true;
        res.set_header("WWW-Authenticate", "Basic realm=\"QM-7305\", charset=\"UTF-8\"");
    }
    // Reached with no credentials given, or with a wrong token when users exist.
    refuseRequest(req, res, 401, kAccessNeeded);
    return false;
}

// Only a Basic header yields a user, so access by token alone never reaches a user with the right
// to give reasons.
std::optional<QString> WebServer::basicUser(const httplib::Request &req) const
{
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Basic ", 0) != 0)
        return std::nullopt;
    return access_.basicUser(QByteArray::fromStdString(auth.substr(6)));
}

void WebServer::giveReason(const httplib::Request &req, httplib::Response &res)
{
    // Only a url-encoded body is parsed; any other Content-Type leaves form empty, so every field
    // reads as empty.
    httplib::Params form;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        httplib::detail::parse_query_text(req.body, form);
    // A field missing from the form reads as an empty string.
    auto field = [&](const char *name) {
        const auto it = form.find(name);
        return it == form.end() ? QString() : QString::fromStdString(it->second);
    };
    // A browser's form gets a page back (the OEE page it came from, or why
    // not); a script gets JSON.
    const QString back = field("voltar");
    const bool page = !back.isEmpty();
    // A successful form post gets a 303 back to its OEE page, other form posts get a message page,
    // and a request without voltar gets JSON keyed "gravado" on success or "erro" otherwise.
    auto answer = [&](int status, const QString &text) {
        res.status = status;
        // The prefix check keeps the redirect on this server's /oee page; any other voltar gets
        // the message page instead.
        if (page && status == 200 && back.startsWith(QLatin1String("/oee?")))
            return res.set_redirect(back.toStdString(), 303);
        if (page)
            return res.set_content(
                messagePage(status == 200 ? QStringLiteral("Motivo gravado") : QStringLiteral("Motivo não gravado"),
                            text)
                    .toStdString(),
                kHtml);
        res.set_content(jsonDocument(QJsonObject{{status == 200 ? QStringLiteral("gravado") : QStringLiteral("erro"),
                                                  text}})
                            .toStdString(),
                        kJson);
    };
    // Checks run in this order: user and right, then same origin, then the form token bound to
    // that user. Each failure is a 403.
    const std::optional<QString> user = basicUser(req);
    if (!user || !access_.hasRight(*user, kRightReasons))
        return answer(403, kNoReasonRight);
    if (!sameOrigin(req))
        return answer(403, kCrossOrigin);
    if (!access_.formTokenMatches(*user, field("token").toUtf8()))
        return answer(403, kBadFormToken);

    StopReasonGiven given;
    given.line = field("linha");
    given.reason = field("motivo");
    given.user = *user;
    bool ok = false;
    // The same bounds as rangeOf: an address from 1 to 247.
    given.address = field("endereco").toInt(&ok);
    if (!ok || given.address < 1 || given.address > 247)
        return answer(400, QStringLiteral("Endereco invalido (de 1 a 247): ") + field("endereco"));
    // The start must be exactly in the yyyy-MM-ddTHH:mm:ss form; any other form is a 400 that
    // quotes the text.
    const QDateTime start = QDateTime::fromString(field("inicio"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!start.isValid())
        return answer(400, kBadStopStart + field("inicio"));
    // Rebuilt with Qt::UTC, so the clock text is read as UTC and not in the server's local zone.
    given.start = QDateTime(start.date(), start.time(), Qt::UTC);
    // The line is checked against the current snapshot before the worker is asked to write
    // anything.
    if (!findLine(*board_.snapshot(), given.line))
        return answer(404, kUnknownLine + given.line);

    WriteOutcome outcome;
    // The worker owns the connection: the write is its job, as every read is.
    board_.run([&](Station &st) { outcome = giveStopReason(st, given); });
    if (outcome.status == 200) {
        // Every page shows it at once: the stamp moved, or the snapshot is rebuilt anyway.
        const quint64 before = board_.version();
        board_.refreshNow();
        if (board_.version() == before)
            board_.rebuildNow();
    }
    answer(outcome.status, outcome.text);
}

void WebServer::routes()
{
    httplib::Server &s = *server_;
    // Limits each request: a body of at most kMaxRequestBody (4096) bytes, read and write timeouts
    // of kRequestSeconds (10) each, and idle keep-alive connections closed after 5 s or 100
    // requests.
    s.set_payload_max_length(kMaxRequestBody);
    s.set_read_timeout(kRequestSeconds, 0);
    s.set_write_timeout(kRequestSeconds, 0);
    s.set_keep_alive_timeout(5);
    s.set_keep_alive_max_count(100);
    // Headers and body go out as two writes: without this the body waits for
    // the browser's delayed acknowledgement (40 ms a page).
    s.set_tcp_nodelay(true);
    // httplib calls this factory to create the pool that runs the handlers, here kServerThreads
    // (8) threads.
    s.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // Pages load their script and style from here only; nothing inline runs.
    s.set_default_headers(
        {{"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                     "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
         {"X-Content-Type-Options", "nosniff"},
         {"X-Frame-Options", "DENY"},
         // Nothing of the board's addresses leaves for another site; its own
         // forms still carry their origin, which the reason's POST checks.
         {"Referrer-Policy", "same-origin"},
         {"Cache-Control", "no-store"}});
    // authorized() decides before any route: Handled means res already holds the refusal or
    // redirect, and the route is skipped.
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        return authorized(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                    : httplib::Server::HandlerResponse::Handled;
    });
    // Fills in a body only for 404 and 413 responses that have none, as JSON or HTML by path; a
    // body already set by a route's refuseRequest is left as it is.
    s.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 404)
            refuseRequest(req, res, 404, QStringLiteral("Pagina nao encontrada"));
        else if (res.status == 413)
            refuseRequest(req, res, 413, QStringLiteral("Pedido grande demais"));
    });

    // Served from the copies loaded in the constructor.
    s.Get("/static/quadro.css", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(css_.toStdString(), "text/css; charset=utf-8");
    });
    s.Get("/static/quadro.js", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(js_.toStdString(), "text/javascript; charset=utf-8");
    });

    s.Get("/api/versao", [this](const httplib::Request &req, httplib::Response &res) {
        // Answered from memory: browsers poll it every second.
        (void)req;
        const quint64 version = board_.version();
        res.set_content(jsonDocument(QJsonObject{{QStringLiteral("versao"), qint64(version)}}).toStdString(), kJson);
    });
    // The whole plant, made from the current snapshot on each request without going through the
    // cache.
    s.Get("/api/planta", [this](const httplib::Request &req, httplib::Response &res) {
        const auto snap = board_.snapshot();
        if (wantsCsv(req))
            res.set_content(plantCsv(*snap).toStdString(), kCsv);
        else
            res.set_content(plantJson(*snap).toStdString(), kJson);
    });
    // Makes the handler shared by /api/resultados and /api/timeline; timeline selects which
    // document is built.
    auto rangeApi = [this](bool timeline) {
        return [this, timeline](const httplib::Request &req, httplib::Response &res) {
            // The dates default to the snapshot's day, and the addresses come from enderecos.
            const RangeRequest r = rangeOf(req, "linha", "enderecos", board_.snapshot()->day);
            if (!r.error.isEmpty())
                return refuseRequest(req, res, 400, r.error);
            const auto snap = board_.snapshot();
            if (!findLine(*snap, r.line))
                return refuseRequest(req, res, 404, kUnknownLine + r.line);
            const bool csv = wantsCsv(req);
            // The key holds every input that changes the document (kind, line, addresses, dates
            // and format), joined by '\x1f', so each distinct combination has its own entry.
            const QString key = QStringList{timeline ? QStringLiteral("timeline") : QStringLiteral("resultados"),
                                            r.line,
                                            r.units.join(QLatin1Char(',')),
                                            r.from.toString(Qt::ISODate),
                                            r.to.toString(Qt::ISODate),
                                            csv ? QStringLiteral("csv") : QString()}
                                    .join(QLatin1Char('\x1f'));
            // cached gives the document for key, made by running this lambda on the worker's
            // Station when needed; a failure comes back as bytes marked by kFailed, which sendMade
            // turns into a 404.
            const QByteArray made = board_.cached(key, [&](Station &s) {
                QString error;
                if (timeline) {
                    const auto lanes = rangeTimelines(s, r, &error);
                    if (!lanes)
                        return kFailed + error.toUtf8();
                    return csv ? timelineCsv(*lanes, CsvBom::Without) : jsonDocument(timelineJson(*lanes));
                }
                const auto rows = rangeFigures(s, r, &error);
                if (!rows)
                    return kFailed + error.toUtf8();
                return csv ? comparisonCsv(*rows, CsvBom::Without) : jsonDocument(comparisonJsonArray(*rows));
            });
            sendMade(req, res, made, csv ? kCsv : kJson);
        };
    };
    s.Get("/api/resultados", rangeApi(false));
    s.Get("/api/timeline", rangeApi(true));
    s.Get("/api/manutencao", [this](const httplib::Request &req, httplib::Response &res) {
        const QString line = queryParam(req, "linha");
        const auto snap = board_.snapshot();
        if (!findLine(*snap, line))
            return refuseRequest(req, res, 404, kUnknownLine + line);
        const bool csv = wantsCsv(req);
        // The key is the line alone, with "\x1f" and "csv" appended for the CSV form.
        const QByteArray made = board_.cached(QStringLiteral("manutencao\x1f") + line
                                                  + (csv ? "\x1f"
                                                           "csv"
                                                         : ""),
                                              [&](Station &s) {
                                                  QString error;
                                                  // The Station shows one line at a time: the current
                                                  // line is remembered, the requested one is shown for
                                                  // dueListFromTotals, and then the old one is shown
                                                  // again, even when the list failed.
                                                  const QString shown = s.line();
                                                  if (!showLine(s, line, &error))
                                                      return kFailed + error.toUtf8();
                                                  const DueListRun run = dueListFromTotals(s);
                                                  // Puts back the line that was shown before, so later
                                                  // jobs on the Station find it unchanged; the error
                                                  // of this call is not read.
                                                  showLine(s, shown, &error);
                                                  if (!run.made)
                                                      return kFailed + QByteArray("Falha ao ler a manutencao");
                                                  if (csv)
                                                      return dueListCsv(run.items, CsvBom::Without);
                                                  return jsonDocument(dueListJson(run.items));
                                              });
        sendMade(req, res, made, csv ? kCsv : kJson);
    });

    // The production figures of a line: one page and three documents, each
    // made once per version on the worker.
    auto oeeRange = [this](const httplib::Request &req, httplib::Response &res) -> std::optional<RangeRequest> {
        // Gives nullopt after writing a 400 or 404 into res, so callers need only return; only the
        // line and the dates are read.
        const RangeRequest r = rangeOf(req, "linha", "", board_.snapshot()->day);
        if (!r.error.isEmpty()) {
            refuseRequest(req, res, 400, r.error);
            return std::nullopt;
        }
        if (!findLine(*board_.snapshot(), r.line)) {
            refuseRequest(req, res, 404, kUnknownLine + r.line);
            return std::nullopt;
        }
        return r;
    };
    s.Get("/oee", [this, oeeRange](const httplib::Request &req, httplib::Response &res) {
        const auto r = oeeRange(req, res);
        if (!r)
            return;
        const QString shift = queryParam(req, "turno");
        const std::optional<QString> user = basicUser(req);
        // Only a Basic user with kRightReasons gets the reason forms, and the key's last part
        // keeps the page with forms apart from the page without them.
        const bool forms = user && access_.hasRight(*user, kRightReasons);
        const QString key = QStringList{QStringLiteral("oee"), r->line, r->from.toString(Qt::ISODate),
                                        r->to.toString(Qt::ISODate), shift, forms ? QStringLiteral("1") : QString()}
                                .join(QLatin1Char('\x1f'));
        QByteArray made = board_.cached(key, [&](Station &st) {
            const auto current = board_.snapshot();
            QString error;
            // The page needs both the rows and the stops; the API routes ask only for the part
            // their table uses.
            const auto data = oeeData(st, *r, shift, kOeeRows | kOeeStops, &error);
            if (!data)
                return kFailed + error.toUtf8();
            return oeePage(*current, *r, shift, *data, forms);
        });
        // The page is kept for every user with the right; each gets their own token.
        if (forms)
            made.replace(kFormTokenSlot.toUtf8(), access_.formToken(*user));
        sendMade(req, res, made, kHtml);
    });
    s.Get("/api/oee", [this, oeeRange](const httplib::Request &req, httplib::Response &res) {
        const auto r = oeeRange(req, res);
        if (!r)
            return;
        const QString by = queryParam(req, "por");
        // por chooses the grouping: empty or "turno" groups by shift, "dia" by day, "periodo" over
        // the whole range; any other value is a 400.
        oee::Grouping g;
        if (by.isEmpty() || by == QLatin1String("turno"))
            g.period = oee::Period::Shift;
        else if (by == QLatin1String("dia"))
            g.period = oee::Period::Day;
        else if (by == QLatin1String("periodo"))
            g.period = oee::Period::Range;
        else
            return refuseRequest(req, res, 400, kBadGrouping + by);
        // total=1 gives one total across machines; any other value keeps a row per machine.
        g.perMachine = queryParam(req, "total") != QLatin1String("1");
        const QString shift = queryParam(req, "turno");
        const bool csv = wantsCsv(req);
        const QString key =
            QStringList{QStringLiteral("api-oee"), r->line, r->from.toString(Qt::ISODate), r->to.toString(Qt::ISODate),
                        shift, QString::number(int(g.period)), g.perMachine ? QStringLiteral("1") : QString(),
                        csv ? QStringLiteral("csv") : QString()}
                .join(QLatin1Char('\x1f'));
        const QByteArray made = board_.cached(key, [&](Station &st) {
            QString error;
            const auto data = oeeData(st, *r, shift, kOeeRows, &error);
            if (!data)
                return kFailed + error.toUtf8();
            const oee::Table t = oee::oeeTable(data->rows, g);
            return csv ? oee::tableCsv(t, CsvBom::Without) : jsonDocument(oee::tableJson(t));
        });
        sendMade(req, res, made, csv ? kCsv : kJson);
    });
    // byReason gives the Pareto of stops by reason (/api/pareto); otherwise it gives the list of
    // stops (/api/paradas). Both read only the stops.
    auto stopsApi = [this, oeeRange](bool byReason) {
        return [this, oeeRange, byReason](const httplib::Request &req, httplib::Response &res) {
            const auto r = oeeRange(req, res);
            if (!r)
                return;
            const QString shift = queryParam(req, "turno");
            const bool csv = wantsCsv(req);
            const QString key = QStringList{byReason ? QStringLiteral("api-pareto") : QStringLiteral("api-paradas"),
                                            r->line,
                                            r->from.toString(Qt::ISODate),
                                            r->to.toString(Qt::ISODate),
                                            shift,
                                            csv ? QStringLiteral("csv") : QString()}
                                    .join(QLatin1Char('\x1f'));
            const QByteArray made = board_.cached(key, [&](Station &st) {
                QString error;
                const auto data = oeeData(st, *r, shift, kOeeStops, &error);
                if (!data)
                    return kFailed + error.toUtf8();
                const oee::Table t =
                    byReason ? oee::paretoTable(oee::pareto(data->stops)) : oee::stopsTable(data->stops);
                return csv ? oee::tableCsv(t, CsvBom::Without) : jsonDocument(oee::tableJson(t));
            });
            sendMade(req, res, made, csv ? kCsv : kJson);
        };
    };
    s.Get("/api/paradas", stopsApi(false));
    s.Get("/api/pareto", stopsApi(true));
    s.Post("/api/paradas/motivo",
           [this](const httplib::Request &req, httplib::Response &res) { giveReason(req, res); });

    // Made from the snapshot on each request, not cached; plantPage gets whether tv=1 was given.
    s.Get("/", [this](const httplib::Request &req, httplib::Response &res) {
        res.set_content(plantPage(*board_.snapshot(), queryParam(req, "tv") == QLatin1String("1")).toStdString(),
                        kHtml);
    });
    s.Get("/linha", [this](const httplib::Request &req, httplib::Response &res) {
        // The line comes from nome here, and no addresses are read.
        const RangeRequest r = rangeOf(req, "nome", "", board_.snapshot()->day);
        if (!r.error.isEmpty())
            return refuseRequest(req, res, 400, r.error);
        const auto snap = board_.snapshot();
        const LineBoard *line = findLine(*snap, r.line);
        if (!line)
            return refuseRequest(req, res, 404, kUnknownLine + r.line);
        const QString key =
            QStringList{QStringLiteral("linha"), r.line, r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate)}.join(
                QLatin1Char('\x1f'));
        const QByteArray made = board_.cached(key, [&](Station &s) {
            // The snapshot of the version the page is kept for.
            const auto current = board_.snapshot();
            // The line is looked up again in the worker's snapshot; if it has left since the check
            // above, the page is a 404 as well.
            const LineBoard *now = findLine(*current, r.line);
            if (!now)
                return kFailed + (kUnknownLine + r.line).toUtf8();
            QString error;
            const auto rows = rangeFigures(s, r, &error);
            if (!rows)
                return kFailed + error.toUtf8();
            return linePage(*current, *now, r, *rows);
        });
        sendMade(req, res, made, kHtml);
    });
    s.Get("/maquina", [this](const httplib::Request &req, httplib::Response &res) {
        // Exactly one address in endereco is required; a list or none is a 400 before any lookup,
        // so r.units.first() below always has an element.
        RangeRequest r = rangeOf(req, "linha", "endereco", board_.snapshot()->day);
        if (r.error.isEmpty() && r.units.size() != 1)
            r.error = QStringLiteral("Informe um so endereco");
        if (!r.error.isEmpty())
            return refuseRequest(req, res, 400, r.error);
        const auto snap = board_.snapshot();
        const MachineTile *tile = findTile(*snap, r.line, r.units.first().toInt());
        if (!tile)
            return refuseRequest(req, res, 404, kUnknownMachine.arg(r.line, r.units.first()));
        const QString key = QStringList{QStringLiteral("maquina"), r.line, r.units.first(),
                                        r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate)}
                                .join(QLatin1Char('\x1f'));
        const QByteArray made = board_.cached(key, [&](Station &s) {
            // The snapshot of the version the page is kept for.
            const auto current = board_.snapshot();
            // Looked up again in the worker's snapshot; a machine that is gone from it gives the
            // kUnknownMachine 404.
            const MachineTile *now = findTile(*current, r.line, tile->address);
            if (!now)
                return kFailed + kUnknownMachine.arg(r.line, r.units.first()).toUtf8();
            QString error;
            const auto rows = rangeFigures(s, r, &error);
            // An empty result is refused like a failed one, because the page is built from the
            // first row only.
            if (!rows || rows->empty())
                return kFailed + error.toUtf8();
            return machinePage(s, *current, *now, r, rows->front());
        });
        sendMade(req, res, made, kHtml);
    });
}

} // namespace qm::web
