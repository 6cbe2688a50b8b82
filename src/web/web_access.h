#pragma once
// Who may read the board. On the PC itself (127.0.0.1) anyone; on any other
// address only with an access token (a file holding one secret: a browser
// opens the board once with ?token=..., which becomes a cookie, and scripts
// send it in a header) or with users from a file whose passwords are stored as
// PBKDF2-SHA256 with a salt of their own (HTTP Basic, behind a TLS proxy).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

namespace qm::web {

inline const QString kNeedsAccessControl =
    QStringLiteral("Recusado: para escutar em %1 (fora deste PC) informe --token-file ou --users-file");

inline constexpr int kPasswordIterations = 210000;

struct UserEntry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// A user's line of the users file: NAME:pbkdf2-sha256:ITERATIONS:SALT:HASH
// (salt and hash in base64), from a fresh random salt.
QString userEntryLine(const QString &user, const QString &password, int iterations = kPasswordIterations);

// Equal contents in a time that does not tell where they differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

class Access {
public:
    // The token file's first line; false with `error` when it cannot be read or is too short to be a secret.
    bool loadToken(const QString &path, QString *error);
    // Every user of the file; false with `error` (the line) on a malformed one.
    bool loadUsers(const QString &path, QString *error);
    bool required() const { return !token_.isEmpty() || !users_.isEmpty(); }
    bool hasToken() const { return !token_.isEmpty(); }
    bool hasUsers() const { return !users_.isEmpty(); }

    bool tokenMatches(const QByteArray &candidate) const;
    // HTTP Basic credentials (the base64 after "Basic "). A success is kept
    // in memory, so a page's requests do not each pay for the key derivation.
    bool basicMatches(const QByteArray &base64) const;

private:
    QByteArray token_;
    QHash<QString, UserEntry> users_;
    QByteArray cacheKey_;
    mutable std::mutex mutex_;
    mutable QHash<QByteArray, bool> verified_;
};

} // namespace qm::web
