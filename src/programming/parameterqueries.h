#pragma once

#include "programming/extensiongrid.h"
#include "programming/trunkgrid.h"

#include <QSqlQueryModel>

#include <array>

namespace pbx {

class Database;

// The seven queries behind the parameter window's grids, all on the shared
// connection and read-only; rows are fetched as the grids scroll.
//   qry1 extensions (tab 分机参数), qry2 trunks (外线参数), qry3 restricted
//   prefixes (字头管理), qry4 ACD (综合参数), qry5 roaming (综合参数),
//   qry6 IVR digit map (IVR语音导航), qry7 extension IP (通讯).
class ParameterQueries {
public:
    explicit ParameterQueries(Database& db);

    ExtensionGridModel& qry1() { return m_qry1; }
    TrunkGridModel& qry2() { return m_qry2; }
    // n from 2 to 7.
    QSqlQueryModel& qry(int n) { return n == 2 ? static_cast<QSqlQueryModel&>(m_qry2) : m_others[n - 3]; }

    // qry1 to qry6, as the window shows. A query that fails leaves its grid
    // empty; the others open all the same.
    void openAll();
    // qry7, every time the 通讯 tab becomes active.
    bool openCommunications();
    bool reopen(int n);

    static QString statement(int n);

private:
    Database& m_db;
    ExtensionGridModel m_qry1;
    TrunkGridModel m_qry2;
    std::array<QSqlQueryModel, 5> m_others;
};

} // namespace pbx
