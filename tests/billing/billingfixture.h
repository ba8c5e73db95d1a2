/*
 * Puts the billing code into a repeatable state and records what it does. The constructor fixes
 * the clock and message presenter, then fills the board; afterwards boxes and sent collect what is
 * shown and transmitted, and answer is read at each question, so a test can change it midway. Both
 * hooks are global, so two fixtures must not overlap.
 */
#pragma once

#include "db/tempdb.h"

#include "core/clock.h"
#include "core/gbk.h"
#include "core/messages.h"
#include "monitor/board.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// A fresh switch.mdb, a board with extensions 8001..8256 at ports 1..256, a
// fixed clock and a record of everything sent to the exchange.
class BillingFixture
{
public:
    explicit BillingFixture(const QDateTime &now = QDateTime(QDate(2024, 5, 17), QTime(9, 5, 0)))
    {
        // Must precede resetSlots below, which is given the time from Clock::now().
        setNow(now);
        pbx::setMsgPresenter([this](pbx::MsgKind, const QString &text, const QString &) {
            boxes << text;
            return answer;
        });
        QStringList numbers;
        for (int p = 1; p <= 256; ++p)
            numbers << QString::number(8000 + p);
        board.setExtensionLists(numbers, QStringList());
        board.resetSlots(pbx::Clock::now());
    }
    ~BillingFixture()
    {
        // Both hooks point into this object, so they go before its members are destroyed.
        pbx::setMsgPresenter({});
        pbx::Clock::setOverride({});
    }
    void setNow(const QDateTime &now)
    {
        m_now = now;
        pbx::Clock::setOverride([this] { return m_now; });
    }
    auto sender()
    {
        return [this](const QString &hex) { sent << hex; };
    }
    QString errorLog() const
    {
        QString all;
        const QDir dir(db.file(QStringLiteral("ErrorLog")));
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += pbx::Gbk::decode(f.readAll());
        }
        return all;
    }

    TempDb db;
    pbx::Board board;
    QStringList sent;
    QStringList boxes;
    pbx::MsgResult answer = pbx::MsgResult::Yes; // to yes/no questions

private:
    QDateTime m_now;
};
