#pragma once

#include "db/dbconfig.h"

#include <QString>

#include <functional>

namespace pbx {

// The progress of a database creation: begin with the number of steps, one
// step per unit of work, end once in every case (before any closing message).
struct CreateProgress {
    std::function<void(int total)> begin;
    std::function<void()> step;
    std::function<void()> end;
};

// "创建数据库" on the server cfg names (cfg.database is the new database):
// checks the catalogue for the name, asks whether to create it, creates it
// and runs the creation script in one transaction on it. Every outcome is told
// through the message boxes; a failed script drops the new database again, so
// nothing is left behind. The embedded database needs no creation: that is
// said and nothing else happens. True when the database was created.
bool createDatabaseFromScript(const DbConfig &cfg, const QString &scriptFile, const CreateProgress &progress = {});

// "DROP DATABASE" of name on the server, through a connection to the
// server's "postgres" database, ending the database's other connections
// first: WITH (FORCE) from PostgreSQL 13 on, before that (or with plain)
// by pg_terminate_backend and a plain DROP. False (with *error) when it fails.
bool dropServerDatabase(const DbConfig &cfg, const QString &name, QString *error = nullptr, bool plain = false);

class ServerConnection;
// "CREATE DATABASE" of name on server: UTF8 from template0, so that the
// script's Chinese rows load whatever the cluster's default encoding; on a
// cluster whose locale is not UTF-8 with the neutral "C" locale. False (with
// server.error()) when it fails.
bool createUtf8Database(ServerConnection &server, const QString &name);

// Texts of the creation, shown as they stand.
namespace CreateText {
inline const QString ConnectFailed = QStringLiteral("数据库连接失败！");
inline const QString CatalogueFailed = QStringLiteral("数据表打开失败！");
inline const QString Exists = QStringLiteral("对不起，您所填写的数据库已经存在，无需进行创建！");
inline const QString Question = QStringLiteral("确定要创建数据库【%1】吗?");
inline const QString NoScript = QStringLiteral("未找到创建数据库的脚本文件，操作终止！");
inline const QString Done = QStringLiteral("脚本执行完成！");
inline const QString Failed = QStringLiteral("脚本执行失败！");
inline const QString Embedded = QStringLiteral("本机内置数据库在连接时自动创建，无需执行脚本！");
inline const QString BadName = QStringLiteral("【数据库名称】只能由英文字母、数字和下划线组成，且不能以数字开头！");
} // namespace CreateText

} // namespace pbx
