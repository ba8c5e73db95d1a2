#pragma once

// A few call records and incoming calls around the end of January 2024: a
// call across midnight and the month's end, one ending on a quarter hour,
// one without a place name, and one outside February.

#include "db/tempdb.h"

#include <QDateTime>

struct StatsFixture {
    TempDb tmp;

    StatsFixture()
    {
        struct Call {
            const char *calling, *endtime;
            int usetime;
            const char* addr;
            double fee;
        };
        // clang-format off
        const Call calls[] = {
            { "8001", "2024-01-31 23:50:00", 1200, "北京", 3.0 },  // 23:30 - 23:50
            { "8002", "2024-02-01 00:10:00", 1800, "上海", 2.5 },  // 23:40 - 00:10, across midnight
            { "8001", "2024-02-01 10:15:00", 60,   "北京", 1.0 },  // ends on a quarter hour
            { "8003", "2024-02-01 10:20:00", 600,  "",     0.5 },  // no place name
            { "8002", "2024-02-02 09:00:00", 30,   "上海", 0.2 },
            { "8004", "2024-03-01 00:00:00", 60,   "广州", 9.0 },
        };
        // clang-format on
        for (const Call& c : calls)
            ok = ok
                && tmp.db().exec(
                    "INSERT INTO huadan (calling, endtime, usetime, addr, totalfee, calledno, type)"
                    " VALUES (?, ?, ?, ?, ?, '010', 1)",
                    { c.calling, c.endtime, c.usetime, c.addr, c.fee });
        const char* incoming[][2] = {
            { "已接来电", "2024-01-31 23:59:59" },
            { "未接来电", "2024-02-01 00:00:00" },
            { "未接来电", "2024-02-01 12:00:00" },
            { "已接来电", "2024-02-29 10:00:00" },
        };
        for (const auto& i : incoming)
            ok = ok
                && tmp.db().exec(
                    "INSERT INTO laidian (ldlx, calling, callendo, talktime) VALUES (?, '139', '8001', ?)",
                    { i[0], i[1] });
    }

    bool ok = true;
};

inline QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
