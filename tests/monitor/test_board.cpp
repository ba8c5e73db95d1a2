/*
 * Checks the Board by itself, without exchange messages: where ports and trunks fall on their
 * grids, how activity buttons are taken, matched, retitled and freed, and how list rows and slots
 * are numbered. Xiantu puts a caption on a free button and returns the button's number, and Guatu
 * frees the first button whose caption contains a given text. Ports, trunks, buttons and list rows
 * count from 1, which leaves 0 to mean "none" when a button number is returned. The tests that
 * change state build their own Board, so they can run in any order.
 */
#include "monitor/board.h"

#include <QtTest>

using namespace pbx;

class TestBoard : public QObject
{
    Q_OBJECT
private slots:
    // Ports fill a grid 16 columns wide, row by row. Columns and rows count from zero: port 17
    // gives column 16 % 16 = 0 and row 16 / 16 = 1.
    void portCells_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("1") << 1 << true << 0 << 0;
        QTest::newRow("16") << 16 << true << 15 << 0;
        QTest::newRow("17") << 17 << true << 0 << 1;
        QTest::newRow("256") << 256 << true << 15 << 15;
        QTest::newRow("0 has no cell") << 0 << false << 0 << 0;
        QTest::newRow("257 has no cell") << 257 << false << 0 << 0;
    }
    void portCells()
    {
        QFETCH(int, port);
        QFETCH(bool, exists);
        int c = 0, r = 0;
        QCOMPARE(Board::portCell(port, &c, &r), exists);
        // The zeros in the rows without a cell are not compared; only the false result matters
        // there.
        if (exists) {
            QTEST(c, "column");
            QTEST(r, "row");
        }
    }

    // The trunk grid is two columns wide: trunk 30 gives column 29 % 2 = 1 and row 29 / 2 = 14.
    void trunkCells_data()
    {
        QTest::addColumn<int>("trunk");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("1") << 1 << true << 0 << 0;
        QTest::newRow("2") << 2 << true << 1 << 0;
        QTest::newRow("30") << 30 << true << 1 << 14;
        QTest::newRow("32, the grid's last cell") << 32 << true << 1 << 15;
        QTest::newRow("33") << 33 << false << 0 << 0;
    }
    void trunkCells()
    {
        QFETCH(int, trunk);
        QFETCH(bool, exists);
        int c = 0, r = 0;
        QCOMPARE(Board::trunkCellPosition(trunk, &c, &r), exists);
        if (exists) {
            QTEST(c, "column");
            QTEST(r, "row");
        }
    }

    // The match is a plain substring search, so the dot and brackets count: "(1.)" is not found
    // inside "(11.)", but "801-" is found inside "8801-".
    void buttonMatching_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("freed");
        QTest::newRow("first of two") << QStringList { "(5)8005-提机", "(3.)8005-出外线" } << "8005-" << 1;
        QTest::newRow("(1.) is not in (11.)") << QStringList { "(11.)8001-出外线", "(1.)8002-出外线" } << "(1.)" << 2;
        QTest::newRow("801- stands in 8801-") << QStringList { "(9)8801-提机", "(3)801-提机" } << "801-" << 1;
        QTest::newRow("case-insensitive") << QStringList { "(2.)0C-出外线CALL:" } << "call:" << 1;
        QTest::newRow("letter among digits") << QStringList { "(4.)8004-0A" } << "0a" << 1;
        QTest::newRow("Chinese text") << QStringList { "(6)8006-提机", "(7.)外线呼入（8007）" } << "呼入（" << 2;
        QTest::newRow("no match") << QStringList { "(5)8005-提机" } << "8006-" << 0;
    }
    void buttonMatching()
    {
        QFETCH(QStringList, captions);
        QFETCH(QString, match);
        QFETCH(int, freed);
        Board b;
        for (const QString &c : captions)
            b.Xiantu(c);
        QCOMPARE(b.Guatu(match), freed);
        // Captions land on buttons 1, 2 and so on in list order. With freed = 0 no k is equal to
        // it, so every caption must still be there.
        for (int k = 1; k <= captions.size(); ++k)
            QCOMPARE(b.buttonCaption(k).isEmpty(), k == freed);
    }

    void pictures()
    {
        Board b;
        QCOMPARE(b.Xiantu("(2.)外线呼入13912345678"), 1);
        QCOMPARE(b.buttonPicture(1), int(PictureIncomingTrunk));
        QCOMPARE(b.Xiantu("(5)8005-提机"), 2);
        QCOMPARE(b.buttonPicture(2), int(PictureNewActivity));
        // XiantuJ retitles the button that holds the second argument and keeps its place; the
        // picture follows the new caption.
        QCOMPARE(b.XiantuJ("(2.)8007正在接听外线", "(2.)"), 1);
        QCOMPARE(b.buttonPicture(1), int(PictureAnswering));
        QCOMPARE(b.XiantuJ("(3.)8005-出外线", "8005-"), 2);
        QCOMPARE(b.buttonPicture(2), int(PictureOutgoingTaken));
        b.Guatu("8005-");
        QCOMPARE(b.buttonPicture(2), int(PictureNone));
    }

    void fullPanelShowsNothingMore()
    {
        Board b;
        for (int k = 1; k <= Board::ButtonCount; ++k)
            QCOMPARE(b.Xiantu(QString("activity %1").arg(k)), k);
        QCOMPARE(b.Xiantu("one too many"), 0);
        // This leaves button 7 as the only empty one, so the next caption has to land there.
        b.Guatu("activity 7");
        QCOMPARE(b.Xiantu("fits again"), 7);
    }

    void listsFollowRowOrder()
    {
        Board b;
        b.setExtensionLists({ "8001", "8003" }, { "11", "13" });
        QCOMPARE(b.extensionNumber(2), QStringLiteral("8003"));
        QCOMPARE(b.extensionPassword(2), QStringLiteral("13"));
        QVERIFY(b.extensionNumber(3).isEmpty());
        QVERIFY(b.extensionNumber(0).isEmpty());
        QVERIFY(b.extensionNumber(257).isEmpty());
        // Slots run from 1 to 30; outside that range the pointer is null, so check it before use.
        QVERIFY(!b.slot(0));
        QVERIFY(!b.slot(31));
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "test_board.moc"
