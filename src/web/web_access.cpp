/*
 * Checks who may read the board: a token file's secret, or users from a file whose passwords are
 * PBKDF2-SHA256 digests with their own salt, optionally with rights. loadToken and loadUsers must
 * run before any check; each draws a fresh random cacheKey_. That key drives two HMAC uses: the
 * in-memory record of credentials that already passed, and the form tokens bound to a user name.
 * Every comparison of a secret goes through constantTimeEqual. A successful Basic check is
 * remembered, so later requests with the same header skip the key derivation.
 */
#include "web/web_access.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace qm::web {

namespace {

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // Uses the operating system's generator, because these bytes become salts and HMAC keys.
    QRandomGenerator::system()->generate(b.begin(), b.end());
    return b;
}

QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // The 32-byte output matches the digest size that loadUsers requires of a stored hash.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, 32);
}

} // namespace

// Base64 never yields ':', so the line still splits into its fields. A 16-byte salt becomes 24
// characters and the 32-byte hash 44, as in ana:pbkdf2-sha256:210000:SALT:HASH:motivos. The name
// itself must hold no ':', which the command line checks.
QString userEntryLine(const QString &user, const QString &password, int iterations, const QStringList &rights)
{
    const QByteArray salt = randomBytes(16);
    QString line = QStringLiteral("%1:pbkdf2-sha256:%2:%3:%4")
                       .arg(user, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                            QString::fromLatin1(derive(password.toUtf8(), salt, iterations).toBase64()));
    if (!rights.isEmpty())
        line += QLatin1Char(':') + rights.join(QLatin1Char(','));
    return line;
}

std::optional<QStringList> parseRights(const QString &text)
{
    QStringList rights;
    // Empty text gives an empty list, not nullopt, since empty parts are skipped. Duplicates are
    // dropped, so "motivos, motivos" yields one entry.
    for (const QString &r : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = r.trimmed();
        if (name != kRightReasons)
            return std::nullopt;
        if (!rights.contains(name))
            rights << name;
    }
    return rights;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // Compared as digests, so that neither the length nor the first differing
    // byte of the secret shows in the time taken.
    const QByteArray x = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray y = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (int i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    // The sizes are checked after the loop, so a length mismatch does not cut the loop short.
    return diff == 0 && a.size() == b.size();
}

bool Access::loadToken(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Arquivo de token ilegivel: %1 (%2)").arg(path, f.errorString());
        return false;
    }
    // Only the first line counts, trimmed of surrounding whitespace. The 16 bytes are counted
    // after trimming.
    const QByteArray token = f.readLine().trimmed();
    if (token.size() < 16) {
        *error = QStringLiteral("Token curto demais em %1: use pelo menos 16 caracteres").arg(path);
        return false;
    }
    token_ = token;
    cacheKey_ = randomBytes(32);
    return true;
}

bool Access::loadUsers(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Arquivo de usuarios ilegivel: %1 (%2)").arg(path, f.errorString());
        return false;
    }
    // Counts every line, blanks and '#' comments included, so an error names the line as an editor
    // shows it.
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(':'));
        bool ok = (parts.size() == 5 || parts.size() == 6) && !parts[0].isEmpty()
                  && parts[1] == QLatin1String("pbkdf2-sha256");
        UserEntry e;
        if (ok) {
            e.iterations = parts[2].toInt(&ok);
            e.salt = QByteArray::fromBase64(parts[3].toLatin1());
            e.hash = QByteArray::fromBase64(parts[4].toLatin1());
            // A hash is accepted only at exactly 32 bytes, what derive produces. Fewer than 1000
            // iterations or an empty salt also rejects the line.
            ok = ok && e.iterations >= 1000 && !e.salt.isEmpty() && e.hash.size() == 32;
        }
        if (ok && parts.size() == 6) {
            const auto rights = parseRights(parts[5]);
            if (!rights) {
                *error = QStringLiteral("Linha %1 de %2: direito desconhecido em \"%3\" (conhecido: %4)")
                             .arg(number)
                             .arg(path, parts[5], kRightReasons);
                return false;
            }
            e.rights = *rights;
        }
        if (!ok) {
            *error = QStringLiteral("Linha %1 de %2 invalida: use qm7305-web --hash-password").arg(number).arg(path);
            return false;
        }
        // A repeated name replaces the earlier entry, so the last line for a user wins.
        users_.insert(parts[0], e);
    }
    // A file holding only comments or blank lines is refused, as if malformed.
    if (users_.isEmpty()) {
        *error = QStringLiteral("Nenhum usuario em ") + path;
        return false;
    }
    // Form tokens made under the previous key stop matching.
    cacheKey_ = randomBytes(32);
    return true;
}

bool Access::tokenMatches(const QByteArray &candidate) const
{
    // With no token loaded, no candidate can pass, even an empty one.
    return !token_.isEmpty() && constantTimeEqual(candidate, token_);
}

std::optional<QString> Access::basicUser(const QByteArray &base64) const
{
    if (users_.isEmpty())
        return std::nullopt;
    const QByteArray pair = QByteArray::fromBase64(base64);
    const qsizetype colon = pair.indexOf(':');
    // Splits at the first colon, so "ana:a:b" gives user "ana" with password "a:b". A missing
    // colon or an empty name is refused.
    if (colon <= 0)
        return std::nullopt;
    const QString user = QString::fromUtf8(pair.left(colon));
    const QByteArray password = pair.mid(colon + 1);
    // Kept under a keyed digest: the memory holds no password.
    const QByteArray key = QMessageAuthenticationCode::hash(pair, cacheKey_, QCryptographicHash::Sha256);
    {
        std::lock_guard lock(mutex_);
        const auto known = verified_.constFind(key);
        if (known != verified_.cend())
            return *known;
    }
    const auto it = users_.constFind(user);
    // An unknown user costs the same derivation as a known one.
    const UserEntry e =
        it != users_.cend() ? *it : UserEntry{kPasswordIterations, QByteArray(16, 'x'), QByteArray(32, 0), {}};
    // The dummy entry of an unknown user can never succeed, because ok also requires the user to
    // exist.
    const bool ok = constantTimeEqual(derive(password, e.salt, e.iterations), e.hash) && it != users_.cend();
    if (ok) {
        std::lock_guard lock(mutex_);
        // The record is bounded by clearing all of it past 1000 entries. Only successes are kept;
        // a wrong password pays the full derivation every time.
        if (verified_.size() > 1000)
            verified_.clear();
        verified_.insert(key, user);
    }
    if (!ok)
        return std::nullopt;
    return user;
}

bool Access::hasRight(const QString &user, const QString &right) const
{
    const auto it = users_.constFind(user);
    return it != users_.cend() && it->rights.contains(right);
}

QByteArray Access::formToken(const QString &user) const
{
    // The prefix sets these digests apart from the credential record's, which uses the same key on
    // the raw header. The hex form is 64 characters.
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("formulario\x1f") + user.toUtf8(), cacheKey_,
                                            QCryptographicHash::Sha256)
        .toHex();
}

bool Access::formTokenMatches(const QString &user, const QByteArray &token) const
{
    // Empty when neither file was loaded, and then no form token matches.
    return !cacheKey_.isEmpty() && constantTimeEqual(token, formToken(user));
}

} // namespace qm::web
