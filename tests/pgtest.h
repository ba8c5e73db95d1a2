#pragma once

// The PostgreSQL server the tests use: scripts/pg-cluster starts a throw-away
// cluster and exports PBX_TEST_PG_HOST, _PORT, _USER and _PASSWORD. A test
// that needs the server starts with PBX_REQUIRE_PG(): without the variables
// it is skipped on a developer's machine and fails under CI (env CI set),
// where the server must always be there.

#include "db/dbconfig.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

inline bool pgConfigured()
{
    return qEnvironmentVariableIsSet("PBX_TEST_PG_HOST") && qEnvironmentVariableIsSet("PBX_TEST_PG_PORT")
        && qEnvironmentVariableIsSet("PBX_TEST_PG_USER");
}

// True when the run asks the database-facing suites to use PostgreSQL
// (PBX_TEST_BACKEND=postgres), as the "_pg" registrations do.
inline bool pgBackendRequested()
{
    return qEnvironmentVariable("PBX_TEST_BACKEND").compare(QLatin1String("postgres"), Qt::CaseInsensitive)
        == 0;
}

// A run that asks for PostgreSQL without a configured server ends before
// its first test with the code CTest counts as skipped (77), except under CI.
inline const bool pgtestUnconfiguredRunSkipped = [] {
    if (pgBackendRequested() && !pgConfigured() && !qEnvironmentVariableIsSet("CI")) {
        std::fprintf(stderr, "PostgreSQL test server not configured (PBX_TEST_PG_*): skipped\n");
        std::exit(77);
    }
    return false;
}();

#define PBX_REQUIRE_PG()                                                                                     \
    do {                                                                                                     \
        if (!pgConfigured()) {                                                                               \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                QFAIL(                                                                                       \
                    "PostgreSQL test server not configured (PBX_TEST_PG_*); scripts/pg-cluster starts one"); \
            QSKIP("PostgreSQL test server not configured (PBX_TEST_PG_*); scripts/pg-cluster starts one");   \
        }                                                                                                    \
    } while (false)

inline pbx::DbConfig pgTestConfig(const QString& db)
{
    pbx::DbConfig cfg;
    cfg.backend = pbx::DbConfig::Backend::Postgres;
    cfg.host = qEnvironmentVariable("PBX_TEST_PG_HOST");
    cfg.port = qEnvironmentVariableIntValue("PBX_TEST_PG_PORT");
    cfg.user = qEnvironmentVariable("PBX_TEST_PG_USER");
    cfg.password = qEnvironmentVariable("PBX_TEST_PG_PASSWORD");
    cfg.database = db;
    return cfg;
}

namespace pgtest_detail {
// Runs one catalogue statement on the "postgres" database through a
// connection of its own; the failure's text goes to the test log.
inline bool onCatalogue(const QString& sql)
{
    static QAtomicInt counter;
    const QString conn = QStringLiteral("pgtest_catalogue_%1").arg(counter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = pbx::addServerConnection(pgTestConfig(QString()), conn, QStringLiteral("postgres"));
        if (!db.open()) {
            qWarning("pgtest: %s", qPrintable(db.lastError().text()));
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                qWarning("pgtest: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}
} // namespace pgtest_detail

// Creates an empty database named from prefix (lower case, made unique) and
// returns its name, or an empty text when the server refused.
inline QString createScratchDatabase(const QString& prefix)
{
    QString base = prefix.toLower();
    base.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    if (base.isEmpty() || base.at(0).isDigit())
        base.prepend(QLatin1Char('t'));
    const QString name = QStringLiteral("%1_%2_%3")
                             .arg(base.left(40))
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));
    if (!pbx::isValidDatabaseName(name))
        return QString();
    return pgtest_detail::onCatalogue(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)) ? name : QString();
}

// Drops the database, closing whatever connections still use it.
inline void dropScratchDatabase(const QString& name)
{
    if (name.isEmpty() || !pbx::isValidDatabaseName(name))
        return;
    pgtest_detail::onCatalogue(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
}
