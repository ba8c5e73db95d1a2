#include "processes.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// What the exchange sent for one record, by its dialled digits (unique here).
struct Sent {
    QString calling;
    int usetime = 0;
};

// One row of huadan as the test reads it back.
struct Stored {
    qlonglong rowid = 0;
    QString calling, endtime, calledno, addr, key;
    int type = 0, usetime = 0, handlefee = 0;
    bool operator==(const Stored &o) const
    {
        return rowid == o.rowid && calling == o.calling && endtime == o.endtime && calledno == o.calledno
            && addr == o.addr && key == o.key && type == o.type && usetime == o.usetime && handlefee == o.handlefee;
    }
};

// Reads the program folder's database on a connection of its own, opened
// for each look so the running console is never held up.
class Reader
{
public:
    explicit Reader(const QString &file) : m_file(file) { }

    int count() { return rows().size(); }
    QList<Stored> rows()
    {
        QList<Stored> out;
        withDb([&out](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (!q.exec("select rowid, calling, endtime, calledno, addr, recordkey, \"type\", usetime, handlefee "
                        "from huadan order by rowid"))
                return;
            while (q.next())
                out << Stored { q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                q.value(6).toInt(), q.value(7).toInt(), q.value(8).toInt() };
        });
        return out;
    }
    QString integrity()
    {
        QString result;
        withDb([&result](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (q.exec("pragma integrity_check") && q.next())
                result = q.value(0).toString();
        });
        return result;
    }

private:
    template <typename F> void withDb(F f)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
            db.setDatabaseName(m_file);
            db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000");
            if (db.open())
                f(db);
            db.close();
        }
        QSqlDatabase::removeDatabase("reader");
    }
    QString m_file;
};

} // namespace

// The console is killed (SIGKILL) in the middle of a burst of call records
// from the exchange and started again on the same program folder. What it had
// committed survives as it was, the exchange sends again what the console had
// not confirmed, and in the end every record is stored exactly once.
class TestE2eCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void killedInTheMiddleOfABurst()
    {
        const QString folder = m_dir.path() + "/crash";
        QDir().mkpath(folder);
        constexpr int N = 2000;
        std::map<QString, Sent> sent;
        QByteArray scenario = "waitfor EE230B75100CEB timeout=60000\n";
        for (int i = 0; i < N; ++i) {
            // Blocks of 50 with polls in between: some records are confirmed
            // before the kill, some stored but not yet confirmed, some not
            // stored at all.
            if (i % 50 == 0)
                scenario += "wait 20\n";
            const int port = 1 + i % 200; // clear of port 235, whose byte ends a message
            const int minutes = 1 + i % 50;
            const QString digits = QString("02%1").arg(100000 + i);
            sent[digits] = Sent { QString::number(8000 + port), minutes * 60 };
            scenario += QString("record ea62 port=%1 minutes=%2 digits=%3 end=2024-03-01T10:20\n")
                            .arg(port)
                            .arg(minutes)
                            .arg(digits)
                            .toLatin1();
        }
        QFile file(folder + "/burst.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();

        RunningProcess sim("pbxsim");
        QVERIFY(sim.start({ "--port", "0", "--scenario", file.fileName(), "--alive-interval", "100", "--log",
                            folder + "/sim.log" }));
        const int port = sim.waitForLine("listening on").section(' ', 2, 2).toInt();
        QVERIFY(port > 0);
        writeSettings(folder, QString("[端口]\n串口=99\n网口=127.0.0.1\n网口端口=%1\n").arg(port));

        Reader db(folder + "/switch.mdb");
        QList<Stored> committed;
        {
            RunningProcess console("pbxconsole");
            QVERIFY(console.start({ "--headless", "--data-dir", folder }));
            QTRY_VERIFY_WITH_TIMEOUT(db.count() >= N / 5, waitMs(120000));
            console.signal(SIGKILL);
            QCOMPARE(console.waitForExit(), -2);
            committed = db.rows();
        }
        QVERIFY(!committed.isEmpty());
        QCOMPARE(db.integrity(), QStringLiteral("ok"));
        const int pollsAnswered = simLog(folder + "/sim.log").count("EE67EB");

        RunningProcess console("pbxconsole");
        QVERIFY(console.start({ "--headless", "--data-dir", folder }));
        const QString resentLine = sim.waitForLine("resent ", 30000);
        QVERIFY(!resentLine.isEmpty());
        const int resent = resentLine.section(' ', 1, 1).toInt();
        // The exchange may still have been sending when the console died, so
        // how many it had sent is not known here; that it forgot only what was
        // committed shows below: every record it sent is stored in the end.
        QVERIFY(resent >= 0 && resent <= N);
        qInfo("%d records committed before the kill, %d sent again", int(committed.size()), resent);

        QTRY_VERIFY_WITH_TIMEOUT(db.count() >= N, waitMs(180000));
        // A poll sent after the resend and answered: every record ahead of it
        // has been handled, duplicates included.
        QTRY_VERIFY_WITH_TIMEOUT(simLog(folder + "/sim.log").count("EE67EB") >= pollsAnswered + 2,
                                 waitMs(30000));
        console.signal(SIGTERM);
        QCOMPARE(console.waitForExit(), 0);

        QCOMPARE(db.integrity(), QStringLiteral("ok"));
        const QList<Stored> rows = db.rows();
        QCOMPARE(rows.size(), N);
        QSet<QString> seen;
        for (const Stored &r : rows) {
            QVERIFY2(!seen.contains(r.calledno), qPrintable(r.calledno));
            seen.insert(r.calledno);
            const auto it = sent.find(r.calledno);
            QVERIFY2(it != sent.end(), qPrintable(r.calledno));
            // Whole rows only: every column as the record gave it.
            QCOMPARE(r.calling, it->second.calling);
            QCOMPARE(r.usetime, it->second.usetime);
            QCOMPARE(r.endtime.mid(4), QStringLiteral("-03-01 10:20:00"));
            QCOMPARE(r.type, 1);
            QCOMPARE(r.handlefee, 1);
            QVERIFY(!r.addr.isEmpty());
            QVERIFY(r.key.contains("EA62"));
        }
        // What was committed before the kill is still there, unchanged.
        for (int i = 0; i < committed.size(); ++i)
            QVERIFY2(rows.at(i) == committed.at(i), qPrintable(committed.at(i).calledno));
    }
};

QTEST_GUILESS_MAIN(TestE2eCrash)
#include "test_e2e_crash.moc"
