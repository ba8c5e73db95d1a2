/*
 * Checks how the server and database values from the settings choose between the embedded file and
 * PostgreSQL, and how a server text is split into host and port. It also checks that the server
 * name written back leads to the same connection, and which database names are accepted. The tests
 * are pure value checks on DbConfig and isValidDatabaseName; no connection is opened.
 */
#include "db/dbconfig.h"

#include <QtTest>

using namespace pbx;
using Backend = DbConfig::Backend;

class TestDbConfig : public QObject {
    Q_OBJECT
private slots:
    // In rows with embedded set, the host, port and name columns are fillers that the test does
    // not compare.
    void backendFromDbValues_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("name");
        // What start-up writes, and what an empty or local server means.
        QTest::newRow("empty server") << ""
                                      << "pbx" << true << "" << 0 << "";
        // Blanks around the server are trimmed first, so this counts as empty, and an empty server
        // means the embedded file even when a database is named.
        QTest::newRow("blank server") << "  "
                                      << "pbx" << true << "" << 0 << "";
        QTest::newRow("written by start-up") << "."
                                             << "switch.mdb" << true << "" << 0 << "";
        QTest::newRow("local without database") << "(local)"
                                                << "" << true << "" << 0 << "";
        // Local names are matched without regard to case.
        QTest::newRow("localhost without database") << "LocalHost"
                                                    << "" << true << "" << 0 << "";
        // The .mdb ending also ignores case, and a local server with such a name stays embedded
        // whatever the file is called.
        QTest::newRow("local names another mdb") << "(LOCAL)"
                                                 << "other.MDB" << true << "" << 0 << "";
        // A server and a database name: PostgreSQL.
        QTest::newRow("local server database") << "."
                                               << "pbx" << false << "" << 5432 << "pbx";
        QTest::newRow("(local) server database") << "(local)"
                                                 << " pbx " << false << "" << 5432 << "pbx";
        // Unlike "." and "(local)", which give an empty host, localhost is kept as the host name
        // once a server database is named.
        QTest::newRow("localhost") << "localhost"
                                   << "pbx" << false << "localhost" << 5432 << "pbx";
        QTest::newRow("host") << "db.hotel"
                              << "pbx" << false << "db.hotel" << 5432 << "pbx";
        QTest::newRow("host and port") << " 10.0.0.5:6543 "
                                       << "pbx" << false << "10.0.0.5" << 6543 << "pbx";
        // The port is split off before the name is judged local, so ".:6000" gives an empty host
        // and port 6000.
        QTest::newRow("local and port") << ".:6000"
                                        << "pbx" << false << "" << 6000 << "pbx";
        // The brackets separate the colons of the address from the one before the port; they are
        // not part of the host.
        QTest::newRow("ipv6 and port") << "[::1]:5433"
                                       << "pbx" << false << "::1" << 5433 << "pbx";
        // The .mdb ending selects the embedded file for local servers only.
        QTest::newRow("remote keeps an mdb name")
            << "db.hotel"
            << "switch.mdb" << false << "db.hotel" << 5432 << "switch.mdb";
        // A port that is no port connects nowhere rather than elsewhere.
        QTest::newRow("port not a number") << "db:abc"
                                           << "pbx" << false << "db" << 0 << "pbx";
        QTest::newRow("port out of range") << "db:70000"
                                           << "pbx" << false << "db" << 0 << "pbx";
        // A colon with nothing after it gives port 0, while a server without a colon gets 5432.
        QTest::newRow("empty port") << "db:"
                                    << "pbx" << false << "db" << 0 << "pbx";
    }
    void backendFromDbValues()
    {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(bool, embedded);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, name);
        // The user and password carry blanks on purpose: the user is trimmed, but blanks in a
        // password may belong to it.
        const DbConfig cfg = DbConfig::fromDbValues(server, database, " admin ", " pw ");
        QCOMPARE(cfg.isEmbedded(), embedded);
        if (embedded)
            return;
        QCOMPARE(cfg.host, host);
        QCOMPARE(cfg.port, port);
        QCOMPARE(cfg.database, name);
        QCOMPARE(cfg.user, QStringLiteral("admin"));
        QCOMPARE(cfg.password, QStringLiteral(" pw ")); // as typed
    }

    // What start-up writes back reads as the same server.
    void serverNameRoundTrips_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("written");
        // The local spellings share one written form, ".", which reads back as an empty host.
        QTest::newRow("local") << "(local)"
                               << ".";
        QTest::newRow("host") << "db.hotel"
                              << "db.hotel";
        // 5432 is what a missing port means, so leaving it out loses nothing.
        QTest::newRow("default port dropped") << "db.hotel:5432"
                                              << "db.hotel";
        QTest::newRow("port") << "10.0.0.5:6543"
                              << "10.0.0.5:6543";
        // The brackets removed on reading must be put back, or the port could not be told from the
        // address.
        QTest::newRow("ipv6") << "[::1]:5433"
                              << "[::1]:5433";
    }
    void serverNameRoundTrips()
    {
        QFETCH(QString, server);
        QFETCH(QString, written);
        // The name "pbx" has no .mdb ending, so even the local row is a server configuration with
        // a host and port to compare.
        const DbConfig cfg = DbConfig::fromDbValues(server, "pbx", "u", "p");
        QCOMPARE(cfg.serverName(), written);
        // The text may differ from what was typed, so the round trip is judged by host and port.
        const DbConfig again = DbConfig::fromDbValues(written, "pbx", "u", "p");
        QCOMPARE(again.host, cfg.host);
        QCOMPARE(again.port, cfg.port);
    }

    void databaseNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "pbx" << true;
        QTest::newRow("underscore first") << "_pbx_2" << true;
        QTest::newRow("upper case") << "Hotel1" << true;
        // PostgreSQL cuts identifiers to 63 bytes by default, so a longer name could end up naming
        // another database.
        QTest::newRow("63 chars") << QString(63, 'a') << true;
        QTest::newRow("64 chars") << QString(64, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digit first") << "1pbx" << false;
        // fromDbValues keeps this name for a remote server; refusing it is left to this check.
        QTest::newRow("dot") << "switch.mdb" << false;
        // Such characters must be refused because a database name cannot be a bound parameter in a
        // statement like CREATE DATABASE.
        QTest::newRow("quote") << "pbx\"; DROP DATABASE x; --" << false;
        QTest::newRow("blank") << "pbx x" << false;
        QTest::newRow("dash") << "pbx-1" << false;
        // Letters outside ASCII are refused, although the upper and lower case ones within it are
        // accepted.
        QTest::newRow("chinese") << "酒店" << false;
    }
    void databaseNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidDatabaseName(name), valid);
    }
};

QTEST_GUILESS_MAIN(TestDbConfig)
#include "test_dbconfig.moc"
