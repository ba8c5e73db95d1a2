/*
 * Checks the notice window from its cut label texts to its placement, fade, mouse reactions,
 * closing and sound. A temporary directory acts as the program folder: it is set before each case
 * and unset after it, but the directory itself is shared by the whole run, so a case has to remove
 * what it puts there. Windows from showNotice() delete themselves when closed or timed out, which
 * is why they are held in a QPointer and why a window still open at the end is deleted by hand.
 */
#include "core/programfolder.h"
#include "monitor/ui/hintform.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace pbx;

namespace {
// At two bytes for a Chinese character this is 23 bytes, within the 30 of the link label, so it is
// never cut.
const QString Link = QStringLiteral("来电提示系统［详细资料]");
}

class TestHintForm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        ProgramFolder::set(folder.path());
    }
    void cleanup() { ProgramFolder::set(QString()); }

    // A text within the limit, 40 bytes for the message and 30 for the link, stays whole. A longer
    // one keeps at most the limit less 3 bytes and gets three dots: 41 bytes become 37 + 3 = 40.
    void labelsCutByBytes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString a40(40, QLatin1Char('a'));
        QTest::newRow("message of 40 bytes") << "MsgLabel" << a40 << a40;
        QTest::newRow("message of 41 bytes") << "MsgLabel" << a40 + "b" << QString(37, QLatin1Char('a')) + "...";
        QTest::newRow("20 Chinese characters") << "MsgLabel" << QString(20, QChar(0x738B)) << QString(20, QChar(0x738B));
        // Byte 37 would split a character: 36 bytes are kept.
        QTest::newRow("21 Chinese characters") << "MsgLabel" << QString(21, QChar(0x738B))
                                              << QString(18, QChar(0x738B)) + "...";
        QTest::newRow("link of 30 bytes") << "AdLabel" << QString(30, QLatin1Char('x')) << QString(30, QLatin1Char('x'));
        QTest::newRow("link of 31 bytes") << "AdLabel" << QString(31, QLatin1Char('x'))
                                         << QString(27, QLatin1Char('x')) + "...";
    }
    void labelsCutByBytes()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const bool isLink = label == QLatin1String("AdLabel");
        // The text under test goes in as message or as link; the other argument gets a short text
        // that needs no cutting.
        THintForm form(nullptr, isLink ? QStringLiteral("1") : text, 7000, 0, isLink ? text : Link);
        auto *l = form.findChild<QLabel *>(label);
        QVERIFY(l);
        QCOMPARE(l->text(), shown);
        // The tooltip keeps the full text, so what the cut removes can still be read.
        QCOMPARE(l->toolTip(), text);
        if (isLink) {
            QCOMPARE(l->x(), 10);
            // The width follows the text as shown, not as passed: 31 characters are cut to 27 + 3
            // = 30 and give 240 pixels.
            QCOMPARE(l->width(), 8 * shown.size());
        }
    }

    void noticeWindow()
    {
        QWidget owner;
        int linkClicks = 0;
        // With 60000 ms to run, the window cannot time out while the steps below are at work.
        QPointer<THintForm> form = THintForm::showNotice(&owner, QStringLiteral("13800"), 60000, 0, Link,
                                                         [&] { ++linkClicks; });
        QVERIFY(form->isVisible());
        QCOMPARE(form->size(), QSize(410, 125));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        // Qt::Tool consists of several bits, some shared with other window types, so a plain test
        // for non-zero would also pass for a dialog.
        QVERIFY((flags & Qt::Tool) == Qt::Tool);
        QVERIFY(form->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(255, 255, 231));
        const QRect area = owner.screen()->availableGeometry();
        QCOMPARE(form->frameGeometry().bottomRight(), area.bottomRight());

        // Fades in to full opacity in steps of 5, then the fade timer stops.
        QTRY_COMPARE(form->alpha(), 255);
        QTRY_VERIFY(!form->findChild<QTimer *>("AlphaTimer")->isActive());

        auto *message = form->findChild<QLabel *>("MsgLabel");
        QEvent enter(QEvent::Enter);
        // sendEvent() delivers at once, so the style can be checked on the next line without
        // waiting or moving a real pointer.
        QApplication::sendEvent(message, &enter);
        QVERIFY(message->styleSheet().contains("underline"));
        QVERIFY(message->styleSheet().contains("blue"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(message, &leave);
        QVERIFY(!message->styleSheet().contains("underline"));

        QTest::mouseClick(form->findChild<QLabel *>("AdLabel"), Qt::LeftButton);
        QTRY_COMPARE(linkClicks, 1);

        form->findChild<QToolButton *>("CloseBtn")->click();
        // The pointer turns null only when the window is destroyed; merely hiding it would not
        // pass.
        QTRY_VERIFY(form.isNull());
    }

    void closesWhenDisplayTimeIsUp()
    {
        QPointer<THintForm> first = THintForm::showNotice(nullptr, QStringLiteral("a"), 20, 0, Link);
        // The second window outlives the first, which shows that each runs on its own display
        // time.
        QPointer<THintForm> second = THintForm::showNotice(nullptr, QStringLiteral("b"), 60000, 1, Link);
        QTRY_VERIFY(first.isNull());
        QVERIFY(!second.isNull());
        delete second;
    }

    void soundFromProgramFolder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("played");
        QTest::newRow("caller notice") << 0 << "msg.wav" << "msg.wav";
        QTest::newRow("ring") << 2 << "ring.wav" << "ring.wav";
        // Only msg.wav is present, and kind 1 must not fall back to it.
        QTest::newRow("missing file is silent") << 1 << "msg.wav" << QString();
    }
    void soundFromProgramFolder()
    {
        QFETCH(int, kind);
        QFETCH(QString, present);
        QFETCH(QString, played);
        const QString source = qEnvironmentVariable("PBX_SOURCE_DIR") + "/resources/" + present;
        // QFile::copy() does not overwrite, and two rows use msg.wav, so a file left by an earlier
        // row would fail here.
        QVERIFY(QFile::copy(source, ProgramFolder::file(present)));
        QPointer<THintForm> form = THintForm::showNotice(nullptr, QStringLiteral("x"), 60000, kind, Link);
        QVERIFY(form->isVisible());
        // The sound object is a child of the window, so its presence and source tell what is
        // played without listening.
        auto *sound = form->findChild<QSoundEffect *>();
        if (played.isEmpty()) {
            QVERIFY(!sound);
        } else {
            QVERIFY(sound);
            QCOMPARE(sound->source().fileName(), played);
        }
        delete form;
        QFile::remove(ProgramFolder::file(present));
    }

private:
    QTemporaryDir folder;
};

QTEST_MAIN(TestHintForm)
#include "test_hintform.moc"
