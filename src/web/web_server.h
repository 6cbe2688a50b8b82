#pragma once
// The board's HTTP server (cpp-httplib): the pages, the API and the checks
// every request passes first (access, size, time). Read-only but for one POST,
// a stop's reason given by a user with the right, from a page of this board
// (same origin and a form token bound to the user); no request text reaches
// SQL but as a bound value.

#include "web/board_service.h"
#include "web/web_access.h"

#include <memory>
#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qm::web {

inline constexpr size_t kMaxRequestBody = 4096;
inline constexpr int kRequestSeconds = 10;
inline constexpr int kServerThreads = 8;
// A range page reads every event of its days: a bound on what one request costs.
inline constexpr int kMaxRangeDays = 366;

inline const QString kRangeTooLong = QStringLiteral("Faixa longa demais: no maximo 366 dias");
inline const QString kUnknownLine = QStringLiteral("Linha desconhecida: ");
inline const QString kUnknownMachine = QStringLiteral("Maquina desconhecida: linha %1, endereco %2");
inline const QString kTokenRefused = QStringLiteral("Token de acesso invalido");
inline const QString kBadGrouping = QStringLiteral("Agrupamento invalido (turno, dia ou periodo): ");
inline const QString kNoReasonRight = QStringLiteral("Sem permissão para informar motivos de parada");
inline const QString kCrossOrigin = QStringLiteral("Pedido de outra origem recusado");
inline const QString kBadFormToken =
    QStringLiteral("Formulário vencido ou de outra origem: abra a página de novo e informe o motivo outra vez");
inline const QString kBadStopStart = QStringLiteral("Inicio invalido (AAAA-MM-DDTHH:MM:SS): ");
inline const QString kAccessNeeded =
    QStringLiteral("Acesso restrito: abra o endereco com ?token=... ou entre com usuario e senha");

class WebServer {
public:
    WebServer(BoardService &board, const Access &access);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Binds `host`:`port` (0: a free port); false with `error`.
    bool bind(const QString &host, int port, QString *error);
    int port() const { return port_; }
    // Serves until stop(); from any thread.
    void serve();
    void stop();

private:
    void routes();
    bool authorized(const httplib::Request &req, httplib::Response &res) const;
    // The user of the request's HTTP Basic credentials, when they are right.
    std::optional<QString> basicUser(const httplib::Request &req) const;
    void giveReason(const httplib::Request &req, httplib::Response &res);

    BoardService &board_;
    const Access &access_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    QByteArray css_;
    QByteArray js_;
};

} // namespace qm::web
