#include "billingfixture.h"

#include "billing/ui/frmvoicenavigation.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTimeEdit>

using namespace pbx;

// The wake-up list window: entering, listing by date and extension, deleting.
class TestFrmVoicenAvigation : public QObject
{
    Q_OBJECT
private slots:
    void setQueryAndDelete()
    {
        // rq is stamped by the database's own clock: the window works around today.
        const QDate today = QDate::currentDate();
        BillingFixture f(QDateTime(today, QTime(9, 5, 0)));
        QVERIFY(f.db.opened);
        // A call entered long ago, outside the window's starting date range.
        QVERIFY(ExecSql("insert into xiangling(wlh,sj,xiang,fjh,chang,rq) values('0D','07:00','否','8013',0,"
                        "'2001-01-01 08:00:00')"));
        TfrmVoicenAvigation w(f.db.db(), f.board);
        w.show();
        QCOMPARE(w.size(), QSize(838, 578));
        QCOMPARE(w.rzdtmpckr2->date(), today.addDays(-1));
        QCOMPARE(w.rzdtmpckr3->date(), today.addDays(1));
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("电话号"));

        w.edt1->setText("8012");
        w.rzdtmpckr1->setTime(QTime(6, 30, 0));
        w.btnSet->click();
        QCOMPARE(f.boxes, QStringList { "存入成功" });
        QCOMPARE(scalarOf("select wlh || ' ' || sj || ' ' || xiang || ' ' || chang from xiangling where fjh='8012'")
                     .toString(),
                 QStringLiteral("0C 06:30 否 0"));
        QCOMPARE(w.model()->rowCount(), 2);

        // Positions 255 and 256 cannot be rung; unknown numbers are refused too.
        for (const char *ext : { "8255", "9999" }) {
            f.boxes.clear();
            w.edt1->setText(ext);
            w.btnSet->click();
            QCOMPARE(f.boxes, QStringList { "对不起,没有此分机号" });
        }
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 2);

        w.edt1->clear();
        w.btnQuery->click();
        QCOMPARE(w.model()->rowCount(), 1); // the 2001 call is outside the range
        // rq carries the time of day: a range ending today still holds
        // today's calls, for listing and for deleting.
        w.rzdtmpckr2->setDate(today);
        w.rzdtmpckr3->setDate(today);
        w.btnQuery->click();
        QCOMPARE(w.model()->rowCount(), 1);
        w.edt1->setText("8013");
        w.btnQuery->click();
        QCOMPARE(w.model()->rowCount(), 0);

        f.boxes.clear();
        f.answer = MsgResult::No;
        w.edt1->clear();
        w.btnDelete->click();
        QCOMPARE(f.boxes, QStringList { "确定删除闹钟数据吗？" });
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 2);

        f.boxes.clear();
        f.answer = MsgResult::Yes;
        w.btnDelete->click();
        QCOMPARE(f.boxes, (QStringList { "确定删除闹钟数据吗？", "删除成功" }));
        QCOMPARE(scalarOf("select fjh from xiangling").toString(), QStringLiteral("8013"));
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
        QCOMPARE(w.model()->rowCount(), 0);
    }

    // A wake-up call that cannot be stored or deleted says so instead of
    // leaving the operator to believe it worked.
    void failuresAreTold()
    {
        BillingFixture f(QDateTime(QDate::currentDate(), QTime(9, 5, 0)));
        QVERIFY(f.db.opened);
        QVERIFY(ExecSql("insert into xiangling(wlh,sj,xiang,fjh,chang) values('0D','07:00','否','8013',0)"));
        QVERIFY(f.db.db().exec("CREATE TRIGGER no_insert BEFORE INSERT ON xiangling BEGIN SELECT RAISE(ABORT,'x'); END"));
        QVERIFY(f.db.db().exec("CREATE TRIGGER no_delete BEFORE DELETE ON xiangling BEGIN SELECT RAISE(ABORT,'x'); END"));
        TfrmVoicenAvigation w(f.db.db(), f.board);
        w.show();
        w.edt1->setText("8012");
        w.btnSet->click();
        QCOMPARE(f.boxes, QStringList { "存入失败" });
        f.boxes.clear();
        w.edt1->clear();
        w.btnDelete->click();
        QCOMPARE(f.boxes, (QStringList { "确定删除闹钟数据吗？", "删除失败" }));
        QCOMPARE(scalarOf("select count(*) from xiangling").toInt(), 1);
        QCOMPARE(w.model()->rowCount(), 1); // the list still shows the call
    }
};

QTEST_MAIN(TestFrmVoicenAvigation)
#include "test_frmvoicenavigation.moc"
