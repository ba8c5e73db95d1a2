/*
 * Checks that Qt's own texts and file dialogs appear in Chinese, from the choice of locale down to
 * the widgets shown. Functions ending in _data feed rows to the test of the same name. The dialog
 * tests prepare the answer first, a timer or a DialogAnswer, because the call that opens the
 * dialog returns once the dialog is closed. Translations have to be installed before a text is
 * read, and the folder test depends on its order: default folder, a saved file, a cancelled
 * dialog, a removed folder.
 */
#include "filedialoginput.h"
#include "core/settings.h"
#include "core/ui/filedialogs.h"
#include "core/ui/messageboxes.h"
#include "core/ui/translations.h"
#include "db/tempdb.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QtTest>

using namespace pbx;

// Qt's own texts (message box buttons, file dialogs) speak the program's
// language, and every file dialog starts where the last one ended.
class TestDialogLanguage : public QObject {
    Q_OBJECT
private slots:
    // A system locale that is not Chinese gives zh_CN, while a Chinese one keeps its own
    // territory, so zh_TW does not turn into zh_CN.
    void programLocale_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("English system") << "en_US"
                                        << "zh_CN";
        QTest::newRow("C locale") << "C"
                                  << "zh_CN";
        QTest::newRow("Simplified Chinese") << "zh_CN"
                                            << "zh_CN";
        QTest::newRow("Traditional Chinese kept") << "zh_TW"
                                                  << "zh_TW";
    }
    void programLocale()
    {
        QFETCH(QString, system);
        QFETCH(QString, chosen);
        QCOMPARE(pbx::programLocale(QLocale(system)).name(), chosen);
    }

    void messageBoxButtonsAreChinese_data()
    {
        // The kind travels as an int, which Qt Test can store in a column without a metatype for
        // MsgKind; the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        // The "&Y" and "&N" mnemonics are part of the button text and are compared too.
        QTest::newRow("question") << int(MsgKind::NoYes)
                                  << QStringList { QStringLiteral("是(&Y)"), QStringLiteral("否(&N)") };
        QTest::newRow("information") << int(MsgKind::Info) << QStringList { QStringLiteral("确定") };
    }
    void messageBoxButtonsAreChinese()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        // Without Qt's catalogue the buttons would stay English, so the test is skipped rather
        // than failed.
        if (!installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)))
            QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
        installWidgetMessageBoxes();
        QStringList seen;
        QTimer timer;
        timer.setInterval(10);
        // The message box blocks in an event loop of its own, and this timer keeps firing inside
        // it. Until the box is the active modal widget the cast gives null, and the next tick, 10
        // ms later, tries again.
        connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                timer.stop();
                for (QAbstractButton* b : box->buttons())
                    seen << b->text();
                // Closes the box so that the blocked call below returns. Which button is clicked
                // does not matter, as the answer is not read.
                box->buttons().first()->click();
            }
        });
        timer.start();
        if (MsgKind(kind) == MsgKind::NoYes)
            MsgNoYes(QStringLiteral("确定删除吗？"));
        else
            MsgInfo(QStringLiteral("存入成功"));
        // Done before the comparison, because a failing QCOMPARE returns at once and would leave
        // the presenter set for the tests that follow.
        setMsgPresenter({});
        // The order of the buttons follows the platform's dialog layout, so both lists are sorted
        // and compared as sets.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
    }

    // The file dialog's type column, which Qt's catalogue leaves English.
    void fileTypesAreChinese()
    {
        installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
        TempDb tmp;
        QVERIFY(QDir().mkpath(tmp.file(QStringLiteral("folder"))));
        QFileSystemModel model;
        model.setRootPath(tmp.dir.path());
        const QString folder = tmp.file(QStringLiteral("folder"));
        // The model gathers file details in a background thread, so the type (column 2) may arrive
        // late; QTRY_COMPARE keeps the event loop running and asks again until it matches or times
        // out.
        QTRY_COMPARE(model.data(model.index(folder, 2)).toString(), QStringLiteral("文件夹"));
        // Looked up directly by context and source text, since a temporary folder has no drive to
        // show.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("驱动器"));
    }

    // The dates and sizes of the dialogs follow the system locale's time and
    // message categories: made Chinese before the application starts, the
    // rest left alone.
    void chineseLocale_data()
    {
        QTest::addColumn<QStringList>("before"); // LC_ALL, LC_MESSAGES, LC_TIME, LANG
        QTest::addColumn<QStringList>("after");
        const QString zh = QStringLiteral("zh_CN.UTF-8");
        QTest::newRow("C") << QStringList { "", "", "", "C.UTF-8" } << QStringList { "", zh, zh, "C.UTF-8" };
        QTest::newRow("nothing set") << QStringList { "", "", "", "" } << QStringList { "", zh, zh, "" };
        // LANG is already Chinese and supplies the messages, so LC_MESSAGES stays empty and just
        // the English LC_TIME is replaced.
        QTest::newRow("English dates only") << QStringList { "", "", "en_GB.UTF-8", zh } << QStringList { "", "", zh, zh };
        // LC_ALL overrides the other variables, so it has to be emptied for the two categories to
        // count. Its en_US value takes the place of de_DE in LANG, and the remaining categories
        // behave as before.
        QTest::newRow("LC_ALL moves to LANG") << QStringList { "en_US.UTF-8", "", "", "de_DE.UTF-8" }
                                              << QStringList { "", zh, zh, "en_US.UTF-8" };
        QTest::newRow("Chinese system kept") << QStringList { "zh_TW.UTF-8", "", "", "" }
                                             << QStringList { "zh_TW.UTF-8", "", "", "" };
        QTest::newRow("Chinese categories kept") << QStringList { "", zh, zh, "en_US.UTF-8" }
                                                 << QStringList { "", zh, zh, "en_US.UTF-8" };
    }
    void chineseLocale()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // The braces fill the fields by position, in the order given at the "before" column.
        const LocaleEnvironment out = chineseLocaleEnvironment(
            { before[0].toLatin1(), before[1].toLatin1(), before[2].toLatin1(), before[3].toLatin1() });
        QCOMPARE(QStringList({ QString::fromLatin1(out.lcAll), QString::fromLatin1(out.lcMessages),
                               QString::fromLatin1(out.lcTime), QString::fromLatin1(out.lang) }),
                 after);
    }

    void fileDialogsStartInTheLastFolder()
    {
        TempDb tmp;
        // The expected default is worked out here as well: the documents folder, or the home
        // folder where that does not exist, as on a bare build machine.
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir())
            documents = QDir::homePath();
        QCOMPARE(fileDialogFolder(), documents);

        const QString folder = tmp.file(QStringLiteral("导出"));
        QVERIFY(QDir().mkpath(folder));
        QString startedIn;
        // Must exist before chooseFileToSave is called, which does not return until the dialog has
        // been answered.
        DialogAnswer<QFileDialog> first([&](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            typeFileName(d, folder + QStringLiteral("/calls.csv"));
            // QFileDialog::accept is protected, while QDialog::accept is public; the call is
            // virtual, so QFileDialog's version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        QCOMPARE(chooseFileToSave(nullptr, QStringLiteral("导出费率"), { QStringLiteral("CSV文件(*.csv)") }),
            folder + QStringLiteral("/calls.csv"));
        QCOMPARE(startedIn, QDir(documents).absolutePath());
        // Kept in the settings file: the next dialog, of any window, starts there.
        QCOMPARE(Settings().lastFolder(), folder);
        DialogAnswer<QFileDialog> second([&](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            d->reject();
        });
        // A cancelled dialog gives an empty string.
        QCOMPARE(chooseFileToOpen(nullptr, QStringLiteral("导入费率"), { QStringLiteral("CSV文件(*.csv)") }),
            QString());
        QCOMPARE(startedIn, folder);

        // A folder that has gone is not offered.
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(fileDialogFolder(), documents);
    }
};

// Widgets are shown, so the tests need a full QApplication.
QTEST_MAIN(TestDialogLanguage)
#include "test_dialoglanguage.moc"
