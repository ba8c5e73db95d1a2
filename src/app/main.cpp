/*
 * Turns the command line into one of three runs: storing an operator, the headless console or the
 * windows. The application object is chosen from the raw arguments, then the program folder is
 * resolved and set, and the settings and the database are used after that. Storing an operator
 * connects to the database directly, while the other two runs go through Startup, whose last hook
 * builds the Console. In window mode the factories made here connect the toolbar's windows to that
 * Console and to the main window.
 */
#include "admin/operators.h"
#include "app/defaultfiles.h"
#include "app/headless.h"
#include "app/startup.h"
#include "app/windowstartup.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/programfolder.h"
#include "core/settings.h"
#include "billing/ui/frmvoicenavigation.h"
#include "billing/windows/frmfeiset.h"
#include "billing/windows/frmhuadan.h"
#include "billing/huadanquery.h"
#include "billing/windows/frmmasterform.h"
#include "core/textutil.h"
#include "core/ui/messageboxes.h"
#include "core/ui/modalforms.h"
#include "core/ui/translations.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "db/services.h"
#include "export/exportjob.h"
#include "app/console.h"
#include "monitor/ui/frmmain.h"
#include "programming/ui/frmparameterset.h"
#include "statistics/ui/frmstatistics.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace pbx;

namespace {

// Works on argv because main needs the answer before an application object exists. The whole
// argument must match, so "--headless=1" does not count as "--headless".
bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// Gives the argument after the first occurrence of the name, or an empty string when the name is
// missing or comes last. With "pbxconsole --add-operator anna" the name is at 1 of 3 arguments, so
// the result is "anna". A following option is returned like any other value; addOperator refuses
// such a name itself.
QString optionValue(const QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

void printUsage()
{
    std::puts("usage: pbxconsole [--data-dir DIR] [--headless [--fetch-parameters] [--verbose]] [--add-operator NAME]\n"
              "  --data-dir DIR        program folder (else $PBXCONSOLE_HOME, the executable's folder\n"
              "                        when writable, or ~/.local/share/pbxconsole)\n"
              "  --headless            run without windows, logging to standard output\n"
              "  --fetch-parameters    headless: answer the parameter-fetch prompt with yes\n"
              "  --verbose             headless: also print every received message and board change\n"
              "  --add-operator NAME   add or reset an operator; the password is read from standard input");
}

// Scripted set-up: the password comes on the first line of standard input.
int addOperator(const QString &name)
{
    // Read from standard input, the password does not show in the process list as an argument
    // would.
    QTextStream in(stdin);
    const QString password = in.readLine();
    // "--add-operator --headless" must not create an operator "--headless".
    if (name.startsWith(QLatin1String("--"))) {
        std::fputs("pbxconsole: an operator name cannot start with \"--\"\n", stderr);
        // Exit status 2 stands for unusable input, 1 for a database that could not be opened or
        // written.
        return 2;
    }
    if (name.trimmed().isEmpty() || password.isEmpty()) {
        std::fputs("pbxconsole: an operator needs a name and a non-empty password\n", stderr);
        return 2;
    }
    if (!ConnectDatabase(DbConfig::fromSettings())) {
        std::fprintf(stderr, "pbxconsole: 数据库连接失败！ %s\n", Database::shared().lastError().toUtf8().constData());
        return 1;
    }
    const bool ok = addOrResetOperator(Database::shared(), name, password);
    // Closed before the result is looked at, so that success and failure both leave it closed.
    Database::shared().close();
    if (!ok) {
        std::fputs("pbxconsole: the operator could not be stored (see the error log)\n", stderr);
        return 1;
    }
    // The login then offers the new operator instead of an unchosen list,
    // until somebody has logged in.
    Settings settings;
    if (settings.lastLogUser().isEmpty())
        settings.setLastLogUser(name);
    std::printf("operator %s stored\n", name.toUtf8().constData());
    return 0;
}

// The windows the main window's toolbar opens.
MainWindowFactories mainWindowFactories(Console &console, TfrmMain &main)
{
    // The lambdas below hold the console and the main window by reference, so the factories must
    // not be called after either is gone. runWindows keeps both in the same scope.
    MainWindowFactories f;
    f.parameterWindow = [&console](QWidget *host) { return new TfrmParameterSet(console.parameterWindowLinks(), host); };
    f.tariffWindow = [](QWidget *host) { return new Tfrmfeiset(host); };
    f.recordWindow = [] { return new Tfrmhuadan(nullptr); };
    // A bar of the statistics opens the call records behind it, beside the
    // statistics in the host panel; leaving them returns to the statistics.
    f.statisticsWindow = [&main](QWidget *host) {
        auto *window = new TfrmStatistics(host);
        // With the main window as context object, the connection ends when either it or the
        // statistics window is destroyed, so the captured pointers are not used after that.
        QObject::connect(window, &TfrmStatistics::recordsRequested, &main,
                         [&main, window](const QString &extension, const QString &place, const QDateTime &from,
                                 const QDateTime &to) {
                             HuadanFilter filter;
                             filter.from = from;
                             filter.to = to;
                             filter.key = extension;
                             filter.place = place;
                             // The bar counts every call, settled or not.
                             filter.includeSettled = true;
                             auto *records = new Tfrmhuadan(nullptr);
                             records->presetFilter(filter);
                             main.embedWindow(records, true, window);
                         });
        return window;
    };
    f.wakeUpWindow = [&console] {
        // Passes a function that makes the window instead of a finished window, leaving it to
        // ShowModuleForm whether and when to construct one.
        ShowModuleForm(QStringLiteral("TfrmVoicenAvigation"),
            [&console] { return new TfrmVoicenAvigation(console.database(), console.board()); });
    };
    f.customerWindow = [](const QString &phone) -> QWidget * {
        // The right is checked before anything is constructed. A caller has to expect null, which
        // means that no window was opened.
        if (!CheckModuleRight(QStringLiteral("TfrmMasterForm")))
            return nullptr;
        return new TfrmMasterForm(phone);
    };
    return f;
}

int runWindows(QApplication &app)
{
    Startup::Hooks hooks = windowStartupHooks();
    // Startup calls this hook last, after the connection and the login, so the Console is built on
    // an open database.
    hooks.mainWindow = [&app] {
        Console console(Database::shared());
        // A grid reloaded under an export would end it: other desks' changes
        // show once the export is over.
        ChangeNotifier::shared().setHold([] { return ExportJob::running() > 0; });
        // Declared after the console and therefore destroyed before it: the window's links lead
        // into the console, which has to outlive them.
        TfrmMain window(console.mainWindowLinks());
        window.setFactories(mainWindowFactories(console, window));
        window.show();
        return app.exec();
    };
    Startup startup(hooks, QApplication::applicationFilePath());
    return startup.run();
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before any application object or folder is set up, so the help needs neither a
    // display nor a usable program folder.
    if (hasFlag(argc, argv, "--help") || hasFlag(argc, argv, "-h")) {
        printUsage();
        return 0;
    }
    Clock::readTimeZoneOnce();
    // Storing an operator counts as headless here, so that a set-up script gets a QCoreApplication
    // and runs without a display.
    const bool headless = hasFlag(argc, argv, "--headless") || hasFlag(argc, argv, "--add-operator");
    std::unique_ptr<QCoreApplication> app;
    // Qt's dialogs write dates and sizes (the file dialog's) in the system
    // locale's language.
    if (!headless)
        useChineseLocale();
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(applicationTitle());

    const QStringList args = QCoreApplication::arguments();
    // Kept apart from the headless flag, which is true for both runs. It is tested first further
    // down, so "--headless --add-operator anna" stores the operator and does not start the
    // console.
    const bool addingOperator = args.contains(QStringLiteral("--add-operator"));
    // One of the presenters has to be in place before the folder is resolved, because
    // reportFailure below shows a message. The operator run installs none and writes its errors to
    // standard error itself.
    if (!headless) {
        installQtTranslations();
        installWidgetMessageBoxes();
    }
    else if (!addingOperator)
        installHeadlessPresenter();

    QString why;
    const QString folder = ProgramFolder::resolve(args, QCoreApplication::applicationDirPath(), &why);
    if (folder.isEmpty()) {
        // Plain standard error here, since reportFailure would also raise a message box and this
        // run has no presenter for it.
        if (addingOperator)
            std::fprintf(stderr, "pbxconsole: %s\n", why.toUtf8().constData());
        else
            Startup::reportFailure(why);
        return 1;
    }
    // Has to come before everything below: the default files, the settings and the embedded
    // database are all located through this folder.
    ProgramFolder::set(folder);
    installDefaultFiles();

    if (addingOperator)
        return addOperator(optionValue(args, QStringLiteral("--add-operator")));
    if (headless) {
        HeadlessOptions options;
        options.fetchParameters = args.contains(QStringLiteral("--fetch-parameters"));
        options.verbose = args.contains(QStringLiteral("--verbose"));
        return runHeadless(options, QCoreApplication::applicationFilePath());
    }
    // The cast holds because this point is reached with headless false, the case in which a
    // QApplication was made above.
    return runWindows(static_cast<QApplication &>(*app));
}
