#pragma once

// The console core a web server needs, on a fresh database with two
// operators, and the server listening on a free loopback port.

#include "db/tempdb.h"

#include "admin/operators.h"
#include "core/clock.h"
#include "core/gbk.h"
#include "link/dispatcher.h"
#include "link/pbxlink.h"
#include "monitor/board.h"
#include "web/webserver.h"

#include <QFile>

#include <memory>

inline const QString Admin = QStringLiteral("admin");
inline const QString AdminPassword = QStringLiteral("s3cret-口令");
inline const QString Restricted = QStringLiteral("操作员");
inline const QString RestrictedPassword = QStringLiteral("desk");

// The console core the server needs, with a database and two operators:
// the link stays closed unless a test opens it (the class of service runs
// against pbxsim in the end-to-end test).
struct WebFixture {
    TempDb tmp;
    pbx::Board board;
    pbx::Dispatcher dispatcher;
    pbx::PbxLink link;
    std::unique_ptr<pbx::WebServer> server;
    quint16 port = 0;

    WebFixture()
    {
        if (!tmp.opened)
            return;
        pbx::OperatorStore store(tmp.db());
        if (!store.addOrReset(Admin, AdminPassword) || !store.addOrReset(Restricted, RestrictedPassword))
            return;
        QStringList numbers;
        for (int p = 1; p <= 8; ++p)
            numbers << QString::number(8000 + p);
        board.setExtensionLists(numbers, QStringList());
        server = std::make_unique<pbx::WebServer>(pbx::WebLinks { tmp.db(), board, dispatcher, link });
        QString error;
        if (server->listenOn(QHostAddress::LocalHost, 0, &error))
            port = server->port();
    }
    bool ready() const { return port != 0; }
    QString todaysLog() const
    {
        QFile f(
            tmp.file(QStringLiteral("ErrorLog/") + pbx::Clock::now().date().toString(Qt::ISODate) + ".txt"));
        return f.open(QIODevice::ReadOnly) ? pbx::Gbk::decode(f.readAll()) : QString();
    }
};
