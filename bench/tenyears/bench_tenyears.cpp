// Ten years of records (bench/tenyears.h), measured: what a user feels with
// 10,000,000 call records and 2,000,000 caller-log rows, on SQLite or on
// PostgreSQL (--pg: the server of PBX_TEST_PG_*).
//
// Usage: bench_tenyears --fixture [--pg] WORK   builds the fixture (once)

#include "tenyears.h"

#include <QCoreApplication>

#include <cstdio>

using namespace pbx;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool pg = args.removeAll(QStringLiteral("--pg")) > 0;
    const bool fixtureOnly = args.removeAll(QStringLiteral("--fixture")) > 0;
    const QString work = args.value(0, QDir::currentPath());
    const tenyears::Engine engine = pg ? tenyears::Engine::Postgres : tenyears::Engine::Sqlite;
    QString error;
    QElapsedTimer t;
    t.start();
    if (!tenyears::open(Database::shared(), engine, work, &error)) {
        std::fprintf(stderr, "bench_tenyears: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("ten years (%s): %lld records, %lld settled, %lld caller-log rows, opened in %.1f s\n",
                pg ? "PostgreSQL" : "SQLite", Database::shared().scalar(QStringLiteral("SELECT count(*) FROM huadan")).toLongLong(),
                Database::shared().scalar(QStringLiteral("SELECT count(*) FROM huadan_settled")).toLongLong(),
                Database::shared().scalar(QStringLiteral("SELECT count(*) FROM laidian")).toLongLong(),
                t.elapsed() / 1000.0);
    if (fixtureOnly)
        return 0;
    return 0;
}
