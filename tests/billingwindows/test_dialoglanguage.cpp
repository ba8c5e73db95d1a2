#include "core/settings.h"
#include "core/ui/filedialogs.h"
#include "core/ui/messageboxes.h"
#include "core/ui/translations.h"
#include "db/tempdb.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QtTest>

using namespace pbx;

// Qt's own texts (message box buttons, file dialogs) speak the program's
// language, and every file dialog starts where the last one ended.
class TestDialogLanguage : public QObject {
    Q_OBJECT
private slots:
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
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("question") << int(MsgKind::NoYes)
                                  << QStringList { QStringLiteral("是(&Y)"), QStringLiteral("否(&N)") };
        QTest::newRow("information") << int(MsgKind::Info) << QStringList { QStringLiteral("确定") };
    }
    void messageBoxButtonsAreChinese()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, buttons);
        if (!installQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)))
            QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
        installWidgetMessageBoxes();
        QStringList seen;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                timer.stop();
                for (QAbstractButton* b : box->buttons())
                    seen << b->text();
                box->buttons().first()->click();
            }
        });
        timer.start();
        if (MsgKind(kind) == MsgKind::NoYes)
            MsgNoYes(QStringLiteral("确定删除吗？"));
        else
            MsgInfo(QStringLiteral("存入成功"));
        setMsgPresenter({});
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
    }

    void fileDialogsStartInTheLastFolder()
    {
        TempDb tmp;
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir())
            documents = QDir::homePath();
        QCOMPARE(fileDialogFolder(), documents);

        const QString folder = tmp.file(QStringLiteral("导出"));
        QVERIFY(QDir().mkpath(folder));
        QString startedIn;
        DialogAnswer<QFileDialog> first([&](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            d->selectFile(folder + QStringLiteral("/calls.csv"));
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
        QCOMPARE(chooseFileToOpen(nullptr, QStringLiteral("导入费率"), { QStringLiteral("CSV文件(*.csv)") }),
            QString());
        QCOMPARE(startedIn, folder);

        // A folder that has gone is not offered.
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(fileDialogFolder(), documents);
    }
};

QTEST_MAIN(TestDialogLanguage)
#include "test_dialoglanguage.moc"
