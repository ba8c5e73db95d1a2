// The rejected exchange records: listed newest first with their count, and
// exported like the other grids.
#include "db/tempdb.h"
#include "msgrecorder.h"

#include "export/ui/exportgrid.h"
#include "monitor/ui/frmrejected.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QtTest>

using namespace pbx;

class TestFrmRejected : public QObject
{
    Q_OBJECT
private slots:
    void listsCountsAndExports()
    {
        // count() and the window take no database argument, so the temporary database has to be
        // open before either is used.
        TempDb t;
        QVERIFY(t.opened);
        QCOMPARE(TfrmRejected::count(), 0);
        // The older record goes in first, so the grid has to reverse the order of insertion to
        // show 10:00 in row 0.
        for (const char *at : { "2024-05-17 09:00:00", "2024-05-17 10:00:00" })
            QVERIFY(t.db().exec(QStringLiteral("insert into rejected_records(received,code,calling,calledno,message,reason) "
                                               "values(?,'EA62','8012','997F7F7FE0000000',?,'被叫号码含非数字“F”')"),
                                { QString::fromLatin1(at), QStringLiteral("EA620C000A03011020997F7F7FE0000000EB") }));
        // Built after the inserts and never told to reload, so building the window has to be
        // enough to fill the label and the grid.
        TfrmRejected window;
        QCOMPARE(TfrmRejected::count(), 2);
        QCOMPARE(window.findChild<QLabel *>("lblRejectedCount")->text(), QStringLiteral("共 2 条"));
        QCOMPARE(window.grid()->model()->rowCount(), 2);
        QCOMPARE(window.grid()->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("原因"));
        QCOMPARE(window.grid()->model()->index(0, 0).data().toString(), QStringLiteral("2024-05-17 10:00:00"));
        QCOMPARE(window.grid()->model()->index(0, 3).data().toString(), QStringLiteral("997F7F7FE0000000"));

        MsgRecorder boxes;
        const QString file = t.file(QStringLiteral("rejected.xlsx"));
        QVERIFY(ExportGridToExcel(window.grid(), file, true));
        // This only shows that something was written; the cells of the workbook are not read back.
        QVERIFY(QFileInfo(file).size() > 0);
    }
};

QTEST_MAIN(TestFrmRejected)
#include "test_frmrejected.moc"
