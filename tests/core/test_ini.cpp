/*
 * Drives ReadIni, WriteIni and the batch calls on one scratch settings file and compares its
 * bytes, not just the values read back. The file is removed before each test and each data row, so
 * every case lays down its own content. writeAll goes past the functions under test and so plays
 * the part of another program changing the file. Expected content is put together as GBK bytes,
 * which lets a case hold sequences no QString could carry.
 */
#include "core/gbk.h"
#include "core/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace pbx;

namespace {
// Literals here are UTF-8 and the settings file is GBK; this lets the expected bytes be written as
// readable text.
QByteArray g(const char *utf8)
{
    return Gbk::encode(QString::fromUtf8(utf8));
}

// A missing file reads as empty, so a match with real content also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed on return, so the next read finds all the bytes. A QVERIFY failing here ends
// only this helper; the calling test runs on, already marked as failed.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestIni : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("CommConfig.ini")); }

private slots:
    void init() { QFile::remove(path()); }

    // One write changes one line (or adds one) and leaves every other byte.
    void writeKeepsEveryOtherByte_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // CRLF file with comments, blanks, an unknown line, invalid GBK in
        // another section and a duplicate key further down.
        const QByteArray head = "; settings\r\n\r\n[DB]\r\nServerName=.\r\n  junk line\r\n\r\n";
        // These bytes would not survive decoding and encoding again, so untouched lines have to be
        // kept as bytes. The section also holds the same key as the one under test, which a write
        // to the other section must pass over.
        const QByteArray tail = "\r\n[" + g("转发话单") + "]\r\n" + g("串口") + "=\xFF\xFE\x80\r\n";
        const QByteArray port = "[" + g("端口") + "]\r\n" + g("串口") + " = 3\r\n" + g("网口") + "=10.1.1.10\r\n";
        const QByteArray crlf = head + port + tail;

        // The changed line is spelt anew: the blanks around '=' in "串口 = 3" are gone in "串口=99".
        QTest::newRow("replace value, CRLF") << crlf << "端口" << "串口" << "99"
            << QByteArray(head + "[" + g("端口") + "]\r\n" + g("串口") + "=99\r\n" + g("网口") + "=10.1.1.10\r\n" + tail);
        // The new line goes in before the blank line that opens the tail, so the blank still parts
        // the two sections.
        QTest::newRow("new key goes after the section's last entry") << crlf << "端口" << "网口端口" << "2001"
            << QByteArray(head + port + g("网口端口") + "=2001\r\n" + tail);
        // Header and key take the file's CRLF, and no blank line is put before them.
        QTest::newRow("new section at the end") << crlf << "字头" << "字头9" << "3"
            << QByteArray(crlf + "[" + g("字头") + "]\r\n" + g("字头9") + "=3\r\n");
        // Reads take the first instance too; a change to the later one would not be seen by the
        // read back.
        QTest::newRow("only the first instance of a duplicate key")
            << QByteArray("[a]\nk=1\nk=2\n") << "a" << "k" << "x" << QByteArray("[a]\nk=x\nk=2\n");
        // The last line gets its missing end first, or the two would run together as "k=1j=2".
        QTest::newRow("no line end on the last line")
            << QByteArray("[a]\nk=1") << "a" << "j" << "2" << QByteArray("[a]\nk=1\nj=2\n");
        // Names match without regard to case; the file keeps its own spelling.
        QTest::newRow("names match in any case")
            << QByteArray("[Port]\nkey=1\n") << "port" << "Key" << "2" << QByteArray("[Port]\nkey=2\n");
        QTest::newRow("new key joins a section spelt otherwise")
            << QByteArray("[db]\r\nservername=.\r\n") << "DB" << "DBUser" << "sa"
            << QByteArray("[db]\r\nservername=.\r\nDBUser=sa\r\n");
        // 0xB2 0x5D is one GBK character whose trail byte is ']'.
        QTest::newRow("']' as a trail byte inside a section name")
            << QByteArray("[\xB2\x5D\xBF\xDA]\r\nk=1\r\n") << QString::fromUtf8("瞉口") << "k" << "2"
            << QByteArray("[\xB2\x5D\xBF\xDA]\r\nk=2\r\n");
        // With no line to take the ending from, a plain LF is used.
        QTest::newRow("empty file") << QByteArray() << "DB" << "DBUser" << "sa" << QByteArray("[DB]\nDBUser=sa\n");
    }
    void writeKeepsEveryOtherByte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        writeAll(path(), before);
        QVERIFY(WriteIni(path(), section, key, value));
        QCOMPARE(readAll(path()), after);
        // The default differs from every value in the table, so a key that was not found cannot
        // pass.
        QCOMPARE(ReadIni(path(), section, key, QStringLiteral("?")), value);
    }

    void writeCreatesMissingFile()
    {
        QVERIFY(WriteIni(path(), QStringLiteral("端口"), QStringLiteral("串口"), QStringLiteral("99")));
        QCOMPARE(readAll(path()), QByteArray("[" + g("端口") + "]\n" + g("串口") + "=99\n"));
        QVERIFY(WriteIni(path(), QStringLiteral("端口"), QStringLiteral("网口"), QStringLiteral("中文值")));
        QCOMPARE(ReadIni(path(), QStringLiteral("端口"), QStringLiteral("网口"), QString()), QStringLiteral("中文值"));
        // Neither a .tmp file nor anything else may be left beside the settings file after a
        // write.
        QVERIFY(!QFile::exists(path() + QStringLiteral(".tmp")));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("CommConfig.ini")});
    }

    // Values that would turn into other lines are refused and change nothing.
    void writeRefusesWhatCannotBeReadBack_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it is, this would add a "[b]" header and move the keys below it into another
        // section.
        QTest::newRow("line break in value") << "a" << "k" << "1\n[b]";
        // The line would be "k=1=2", which reads back as key "k" with the value "1=2".
        QTest::newRow("'=' in key") << "a" << "k=1" << "2";
        QTest::newRow("empty key") << "a" << "" << "2";
        QTest::newRow("']' in section") << "a]" << "k" << "2";
        // GBK has no place for these: written, they would come back as "?".
        QTest::newRow("value GBK cannot hold") << "a" << "k" << QString::fromUtf8("房间😀");
        QTest::newRow("key GBK cannot hold") << "a" << QString::fromUtf8("ห้อง") << "1";
        QTest::newRow("section GBK cannot hold") << QString::fromUtf8("ห้อง") << "k" << "1";
    }
    void writeRefusesWhatCannotBeReadBack()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeAll(path(), "[a]\r\nk=1\r\n");
        QVERIFY(!WriteIni(path(), section, key, value));
        QCOMPARE(readAll(path()), QByteArray("[a]\r\nk=1\r\n"));
    }

    void writeToMissingFolderFails()
    {
        // The write does not make the folders for the caller; it reports false.
        QVERIFY(!WriteIni(m_dir.filePath(QStringLiteral("no/such/CommConfig.ini")), QStringLiteral("a"),
                          QStringLiteral("k"), QStringLiteral("1")));
    }

    // Broken lines and bytes that are not GBK never stop a read.
    void readSurvivesBrokenLines_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("good key before bad line") << "端口" << "串口" << "3";
        // The 0xFF in its value spoils the whole line, so the default comes back and not the
        // readable part "10.1.".
        QTest::newRow("key on an undecodable line") << "端口" << "网口" << "DEF";
        QTest::newRow("good key after bad line") << "端口" << "网口端口" << "2001";
        // The line "eq = a=b " splits at its first '=' and loses the blanks at both ends, which
        // leaves "a=b".
        QTest::newRow("value keeps later '='") << "端口" << "eq" << "a=b";
        // A key that is there with nothing after '=' counts as set.
        QTest::newRow("blank value is not the default") << "端口" << "blank" << "";
        // The broken header "[端口" still ends the section before it. Were it skipped as junk,
        // "lost" would be found under the earlier [端口].
        QTest::newRow("key after an unterminated header is in no section") << "端口" << "lost" << "DEF";
        QTest::newRow("next good section") << "DB" << "DBUser" << "u";
        // The second [DB] adds to the first, even with another section between them.
        QTest::newRow("key in a section that appears twice") << "DB" << "later" << "2";
        QTest::newRow("missing section") << "厂家" << "名称" << "DEF";
        QTest::newRow("comment is no key") << "DB" << ";x" << "DEF";
    }
    void readSurvivesBrokenLines()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The bad lines stand between good ones, so each row shows that reading picks up again.
        // The text ends inside a header, with neither ']' nor a line end.
        writeAll(path(), "no equals sign\r\n=novalue\r\n[" + g("端口") + "]\r\n" + g("串口") + "=3\r\n"
                             + g("网口") + "=10.1.\xFF\r\n" + g("网口端口") + "=2001\r\neq = a=b \r\nblank=\r\n"
                             + "[" + g("端口") + "\r\nlost=1\r\n[DB]\r\nDBUser=u\r\n;x=1\r\n\xA1\r\n[other]\r\n"
                             + "[DB]\r\nlater=2\r\n[" + g("尾"));
        QCOMPARE(ReadIni(path(), section, key, QStringLiteral("DEF")), expected);
    }

    void readMatchesNamesInAnyCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as spelt") << "DB" << "ServerName" << "srv";
        QTest::newRow("other case") << "db" << "SERVERNAME" << "srv";
        // DBUser and dbuser are one key in two spellings, and the upper line counts.
        QTest::newRow("first of two spellings wins") << "Db" << "dbuser" << "first";
        QTest::newRow("section spelt twice is one") << "DB" << "DataBaseName" << "switch.mdb";
    }
    void readMatchesNamesInAnyCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeAll(path(), "[DB]\r\nServerName=srv\r\nDBUser=first\r\ndbuser=second\r\n[db]\r\ndatabasename=switch.mdb\r\n");
        QCOMPARE(ReadIni(path(), section, key, QStringLiteral("DEF")), expected);
    }

    // Another program's change is seen by the next read, whether or not the
    // size changes, for a small file and for one just under the largest
    // settings file read.
    void readSeesChangesByOthers_data()
    {
        QTest::addColumn<int>("padding");
        QTest::newRow("small file") << 0;
        // The comment's frame adds 4 bytes and the longest content below 11, so the file peaks at
        // 49 bytes under the limit.
        QTest::newRow("largest file") << int(MaxIniBytes - 64);
    }
    void readSeesChangesByOthers()
    {
        QFETCH(int, padding);
        // The padding is one long comment line ahead of the section, so the key sits at the very
        // end of the file.
        const QByteArray pad = padding ? "; " + QByteArray(padding, 'x') + "\r\n" : QByteArray();
        writeAll(path(), pad + "[a]\r\nk=1\r\n");
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("1"));
        // A second read with no change in between, in the other case, gives the same answer.
        QCOMPARE(ReadIni(path(), "A", "K", "DEF"), QStringLiteral("1"));
        // One byte longer than before.
        writeAll(path(), pad + "[a]\r\nk=22\r\n");
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("22"));
        QVERIFY(WriteIni(path(), "a", "k", "3"));
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("3"));
        // With the file gone, no value remembered from earlier reads may come back.
        QFile::remove(path());
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("DEF"));
        if (padding == 0) {
            // Same size, written at once: only the bytes tell.
            writeAll(path(), "[a]\r\nk=4\r\n");
            QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("4"));
            writeAll(path(), "[a]\r\nk=5\r\n");
            QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("5"));
        }
    }

    // Each write starts from the file as it is now: a run of writes builds on
    // the lines the last one left, and another program's change in between
    // stays, whether or not it changed the size.
    void writesBuildOnTheFileAsItIs()
    {
        writeAll(path(), "[a]\r\nk=1\r\nj=1\r\n");
        QVERIFY(WriteIni(path(), "a", "k", "2"));
        QVERIFY(WriteIni(path(), "a", "k", "2"));
        // The other program turns j from 1 to 9 and the size stays the same. A write working from
        // remembered lines would bring back j=1.
        writeAll(path(), "[a]\r\nk=2\r\nj=9\r\n");
        QVERIFY(WriteIni(path(), "a", "k", "3"));
        QCOMPARE(readAll(path()), QByteArray("[a]\r\nk=3\r\nj=9\r\n"));
        // Now j is gone, so the next write has to add it as a new key.
        writeAll(path(), "[a]\r\nk=3\r\n");
        QVERIFY(WriteIni(path(), "a", "j", "1"));
        QVERIFY(WriteIni(path(), "b", "x", "1"));
        // Goes to the end of [a], although [b] is the last section by now.
        QVERIFY(WriteIni(path(), "a", "i", "5"));
        QVERIFY(WriteIni(path(), "B", "X", "2"));
        QVERIFY(WriteIni(path(), "a", "k", "4"));
        QCOMPARE(readAll(path()), QByteArray("[a]\r\nk=4\r\nj=1\r\ni=5\r\n[b]\r\nx=2\r\n"));
        // The new file has LF ends: the CRLF of the removed one is not carried over.
        QFile::remove(path());
        QVERIFY(WriteIni(path(), "a", "k", "4"));
        QCOMPARE(readAll(path()), QByteArray("[a]\nk=4\n"));
    }

    // Writing the value a key already holds leaves the file as it is.
    void unchangedValueIsNotRewritten()
    {
        writeAll(path(), "[DB]\r\nServerName=.\r\n");
        // Set 100 seconds back, so that a rewrite shows even where file times are coarse.
        const QDateTime old = QFileInfo(path()).lastModified().addSecs(-100);
        {
            QFile f(path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The names differ from the file's in case only, so this is the same key with the same
        // value: success is reported with nothing written.
        QVERIFY(WriteIni(path(), "db", "servername", "."));
        QCOMPARE(QFileInfo(path()).lastModified(), old);
        QCOMPARE(readAll(path()), QByteArray("[DB]\r\nServerName=.\r\n"));
    }

    // A file over the limit is no settings file: reads give the defaults,
    // writes are refused and the file is left as it is.
    void oversizedFileIsNotRead()
    {
        // The key stands well inside the limit and the file is 14 bytes over it. A read that
        // merely stopped at the limit would still find k=1.
        const QByteArray data = "[a]\r\nk=1\r\n; " + QByteArray(MaxIniBytes, 'x') + "\r\n";
        writeAll(path(), data);
        QVERIFY(IniTooLarge(path()));
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("DEF"));
        QVERIFY(!WriteIni(path(), "a", "k", "2"));
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), data);
        writeAll(path(), "[a]\r\nk=1\r\n");
        QVERIFY(!IniTooLarge(path()));
        // A missing file is not too large; reads of it give the default anyway.
        QVERIFY(!IniTooLarge(path() + QStringLiteral(".missing")));
    }

    // Inside a batch writes are held (reads see them) and the file is written
    // once at the end, with every key; nested batches write at the outer end.
    void batchWritesTheFileOnce()
    {
        writeAll(path(), "[a]\r\nk=1\r\n");
        const QDateTime before = QFileInfo(path()).lastModified();
        BeginIniBatch();
        BeginIniBatch();
        QVERIFY(WriteIni(path(), "a", "k", "2"));
        QVERIFY(WriteIni(path(), "b", "x", "y"));
        // Names match without regard to case among held writes as well, so this replaces the 2
        // held for "k".
        QVERIFY(WriteIni(path(), "A", "K", "3"));
        QCOMPARE(ReadIni(path(), "a", "k", "DEF"), QStringLiteral("3"));
        QCOMPARE(ReadIni(path(), "b", "x", "DEF"), QStringLiteral("y"));
        // The inner end reports success but writes nothing: the bytes and the file time checked
        // below are still the old ones.
        QVERIFY(EndIniBatch());
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[a]\r\nk=1\r\n"));
        // Closed so that the same QFile can be opened again after the outer end and see the new
        // content.
        f.close();
        QCOMPARE(QFileInfo(path()).lastModified(), before);
        // The outer end writes both keys at once; k holds only its last value, 3.
        QVERIFY(EndIniBatch());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[a]\r\nk=3\r\n[b]\r\nx=y\r\n"));
        QCOMPARE(ReadIni(path(), "b", "x", "DEF"), QStringLiteral("y"));
    }

    void readOfMissingFileGivesDefault()
    {
        QCOMPARE(ReadIni(path(), QStringLiteral("DB"), QStringLiteral("DBUser"), QStringLiteral("sa")),
                 QStringLiteral("sa"));
    }
};

QTEST_GUILESS_MAIN(TestIni)
#include "test_ini.moc"
