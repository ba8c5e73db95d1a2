/*
 * Builds the callbacks through which Startup::run() reaches its windows: two share one splash
 * holder, one reports whether Database::shared() ended up open, and one turns the login dialog's
 * result into a bool.
 */
#include "app/windowstartup.h"

#include "admin/ui/frmdbconnect.h"
#include "admin/ui/frmlogin.h"
#include "core/textutil.h"
#include "core/ui/frmsplash.h"
#include "core/ui/modalforms.h"
#include "db/database.h"

#include <QApplication>

#include <memory>

namespace pbx {

Startup::Hooks windowStartupHooks()
{
    Startup::Hooks hooks;
    // std::function needs copyable captures, which a unique_ptr is not; the shared holder also
    // outlives this function.
    auto splash = std::make_shared<std::unique_ptr<TfrmSplash>>();
    hooks.showSplash = [splash] {
        *splash = std::make_unique<TfrmSplash>();
        (*splash)->show();
        QApplication::processEvents();
        Delay(1000);
    };
    // Does nothing on an empty holder, as when run() refuses an oversized settings file before any
    // splash is shown.
    hooks.hideSplash = [splash] { splash->reset(); };
    // Start-up goes on when the window closes, whatever its result, and
    // carries on only when the window left a connection open.
    hooks.connectionWindow = [](const QString &why) {
        QString failure = why;
        ShowModuleForm(QStringLiteral("TfrmDbConnect"), [&failure, why] {
            auto *window = new TfrmDbConnect;
            window->setStartupFailure(why);
            // failure is a local held by reference, so the window must finish before this hook
            // returns.
            QObject::connect(window, &QDialog::finished, window, [window, &failure] {
                if (!window->lastFailure().isEmpty())
                    failure = window->lastFailure();
            });
            return window;
        });
        const bool connected = Database::shared().isOpen();
        if (!connected && !failure.isEmpty())
            Startup::printFailure(QStringLiteral("数据库连接失败！ ") + failure);
        return connected;
    };
    hooks.login = [] {
        TfrmLogin login;
        return login.exec() == QDialog::Accepted;
    };
    return hooks;
}

} // namespace pbx
