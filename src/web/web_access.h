#pragma once
// Who may read the board. On the PC itself (127.0.0.1) anyone; on any other
// address only with an access token (a file holding one secret: a browser
// opens the board once with ?token=..., which becomes a cookie, and scripts
// send it in a header) or with users from a file whose passwords are stored as
// PBKDF2-SHA256 with a salt of their own (HTTP Basic, behind a TLS proxy).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace qm::web {

inline const QString kNeedsAccessControl =
    QStringLiteral("Recusado: para escutar em %1 (fora deste PC) informe --token-file ou --users-file");

inline constexpr int kPasswordIterations = 210000;

// The right to give stops their reasons on the OEE page: the board's one write.
inline const QString kRightReasons = QStringLiteral("motivos");

struct UserEntry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
    QStringList rights;
};

// A user's line of the users file: NAME:pbkdf2-sha256:ITERATIONS:SALT:HASH
// (salt and hash in base64), from a fresh random salt, then ":RIGHTS" (names
// separated by commas) when the user has any.
QString userEntryLine(const QString &user, const QString &password, int iterations = kPasswordIterations,
                      const QStringList &rights = {});
// The rights a users file may give; nothing when a name is not one of them.
std::optional<QStringList> parseRights(const QString &text);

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
    bool basicMatches(const QByteArray &base64) const { return basicUser(base64).has_value(); }
    // The user HTTP Basic credentials name, when the password is right.
    std::optional<QString> basicUser(const QByteArray &base64) const;
    bool hasRight(const QString &user, const QString &right) const;
    // A form's token bound to the user (a keyed digest of the name, new at
    // every start): a page of this board can send it, another site cannot.
    QByteArray formToken(const QString &user) const;
    bool formTokenMatches(const QString &user, const QByteArray &token) const;

private:
    QByteArray token_;
    QHash<QString, UserEntry> users_;
    QByteArray cacheKey_;
    mutable std::mutex mutex_;
    mutable QHash<QByteArray, QString> verified_;
};

} // namespace qm::web
