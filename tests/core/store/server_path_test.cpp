// A password never leaves a server path: it is refused as a path, dropped when
// the path is shown, and masked in an error text that quotes a connection string.

#include "core/store/database.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(ServerPath, APasswordIsRefusedAndNeverShown)
{
    struct Case {
        const char *path;
        bool refused;
        const char *shown;
        const char *named;
    } cases[] = {
        {"postgresql://qm:secret@host/plant", true, "postgresql://qm@host/plant", "host/plant"},
        {"postgres://qm:s%40cr@host:5433/plant", true, "postgres://qm@host:5433/plant", "host/plant"},
        {"postgresql://qm@host/plant?password=secret", true, "postgresql://qm@host/plant", "host/plant"},
        {"postgresql://qm@host/plant?sslmode=require&PASSWORD=secret", true,
         "postgresql://qm@host/plant?sslmode=require", "host/plant"},
        {"postgresql://qm@host/plant?sslmode=require", false, "postgresql://qm@host/plant?sslmode=require",
         "host/plant"},
        {"postgresql://qm@/plant?host=/run/postgresql", false, "postgresql://qm@/plant?host=/run/postgresql",
         "/run/postgresql/plant"},
        {"postgresql://qm:@host/plant", false, "postgresql://qm@host/plant", "host/plant"},
        {"dados/password=x.sqlite", false, "dados/password=x.sqlite", "dados/password=x.sqlite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Database::pathRefusal(QString::fromUtf8(c.path)), c.refused ? kPasswordInPath : QString());
        EXPECT_EQ(Database::displayPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown));
        EXPECT_EQ(Database::shortName(QString::fromUtf8(c.path)), QString::fromUtf8(c.named));
    }
}

TEST(ServerPath, OpeningAPathWithAPasswordFailsWithTheRefusalAlone)
{
    for (const char *path :
         {"postgresql://qm:secret@127.0.0.1:9/plant", "postgresql://qm@127.0.0.1:9/plant?password=secret"}) {
        Database db;
        EXPECT_FALSE(db.open(QString::fromUtf8(path)));
        EXPECT_EQ(db.lastError(), kPasswordInPath) << path;
    }
}

TEST(ServerPath, ErrorTextsLoseTheirPasswords)
{
    EXPECT_EQ(Database::hidePasswords(
                  QStringLiteral("invalid connection option: \"host=h user=qm password=secret dbname=plant\" and "
                                 "postgresql://qm:s3cr%40t@h/plant, PASSWORD = 'two words'")),
              QStringLiteral("invalid connection option: \"host=h user=qm password=*** dbname=plant\" and "
                             "postgresql://qm:***@h/plant, PASSWORD = ***"));
    const QString plain = QStringLiteral("could not connect to server postgresql://qm@h:5432/plant: timeout");
    EXPECT_EQ(Database::hidePasswords(plain), plain);
}

} // namespace
} // namespace qm::test
