#include "db/tempdb.h"

#include "testtime.h"
#include "web/webreads.h"

#include <QSemaphore>
#include <QtTest>

using namespace pbx;

// The API's reading thread: its connection sees what the console's stores
// after it opened, the console's thread runs on while a query does, and there
// is a limit to the queries that may wait.
class TestWebReads : public QObject {
    Q_OBJECT

private slots:
    void queriesRunBesideTheConsolesThread()
    {
        TempDb tmp;
        QVERIFY(tmp.opened);
        WebReads reads(tmp.db().config());
        // Stored by the console's connection after the reading one opened.
        QVERIFY(tmp.db().exec(QStringLiteral("insert into xiangling (fjh, sj, xiang, rq, wlh) "
                                             "values ('8001', '07:00', '0', '2024-05-17', '1')")));
        QSemaphore started, go;
        QList<WebReply> got;
        const auto keep = [&got](const WebReply& r) { got << r; };
        reads.run(
            [&](Database& db) {
                started.release();
                go.tryAcquire(1, 10000); // fails the test rather than hanging it
                return WebReply { 200,
                    QJsonObject {
                        { "n", db.scalar(QStringLiteral("select count(*) from xiangling")).toInt() } },
                    {} };
            },
            keep);
        QVERIFY(started.tryAcquire(1, waitMs(5000)));
        // The console's thread is free: its timers fire while the query runs.
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, waitMs(5000));
        QVERIFY(got.isEmpty());

        // Those waiting meanwhile are bounded; the one over the limit is
        // refused at once.
        for (int i = 1; i < WebReads::MaxWaiting; ++i)
            reads.run([](Database&) { return WebReply { 200, {}, {} }; }, keep);
        reads.run([](Database&) { return WebReply { 200, {}, {} }; }, keep);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).status, 503);
        QCOMPARE(got.at(0).json.value("error").toString(), QStringLiteral("服务器忙，请稍后再试"));

        go.release();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), WebReads::MaxWaiting + 1, waitMs(5000));
        QCOMPARE(got.at(1).status, 200);
        QCOMPARE(got.at(1).json.value("n").toInt(), 1);
        QCOMPARE(reads.waiting(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebReads)
#include "test_webreads.moc"
