#include "monitor/incomingcalls.h"

#include "core/clock.h"
#include "db/database.h"
#include "link/dispatcher.h"
#include "link/messagefields.h"
#include "monitor/board.h"

#include <optional>

namespace pbx {

namespace {
// Caller digits: one byte per digit from payload byte 2 up to the terminator.
// A byte's two hex characters, every "A" read as "0", are a decimal number:
// 01..09 are the digits 1..9 and 0A is 0. Nothing when a byte is not decimal.
std::optional<QString> callerDigits(const QString &message)
{
    QString digits;
    for (int pos = 6; pos + 2 <= message.size(); pos += 2) {
        QString byte = message.mid(pos, 2);
        if (byte == QLatin1String("EB"))
            return digits;
        byte.replace(QLatin1Char('A'), QLatin1Char('0'));
        bool ok = false;
        const int value = byte.toInt(&ok, 10);
        if (!ok || !byte.at(0).isDigit() || !byte.at(1).isDigit()) {
            logBadMessage(message, QStringLiteral("caller digit byte %1 is not a decimal digit").arg(message.mid(pos, 2)));
            return std::nullopt;
        }
        digits += QString::number(value);
    }
    return digits;
}
} // namespace

IncomingCalls::IncomingCalls(Board &board, Database &db, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_db(db)
{
}

void IncomingCalls::registerWith(Dispatcher &d)
{
    d.registerHandler("EA18", "ChuLiLD", [this](const QString &m) { ChuLiLD(m); });
    d.registerHandler("EA19", "ChuLiHao", [this](const QString &m) { ChuLiHao(m); });
}

QString IncomingCalls::noticeText(const QString &caller)
{
    QString text = caller;
    if (auto q = m_db.query(QStringLiteral("select name, dh, kouwei, bz3 from info where dh = ?"), { caller })) {
        if (q->next()) {
            const QChar lf(10);
            text = caller + lf + q->value(0).toString() + lf + q->value(1).toString() + lf
                + q->value(2).toString() + lf + q->value(3).toString();
        }
    }
    return text;
}

void IncomingCalls::ChuLiLD(const QString &message)
{
    const auto t = payloadByte(message, 1);
    if (!t)
        return;
    m_board.setTrunkInUse(*t);
    if (!trunkInRange(message, *t))
        return;
    const auto digits = callerDigits(message);
    if (!digits)
        return;
    TTRK *s = m_board.slot(*t);
    const bool ringing = !s->incomingMarker.isEmpty();
    // A new call: what an unreleased call left in the slot (dialled digits,
    // billable seconds, the answered marker) must not pass to it, or its
    // release would bill the old digits to caller 0.
    if (!ringing)
        m_board.startCall(*t, Clock::now());
    s->callerNumber = *digits;
    m_lastCaller = *digits;
    if (ringing)
        return; // the call is still ringing: shown already
    s->incomingMarker = QString::number(*t);
    s->calling = QStringLiteral("0");
    m_board.Xiantu(Board::trunkTag(*t) + QStringLiteral("-外线呼入"));
    if (m_screenPop == QStringLiteral("开"))
        emit noticeRequested(noticeText(*digits), NoticeMilliseconds, 0, noticeLinkText(), *digits);
}

void IncomingCalls::ChuLiHao(const QString &message)
{
    const auto t = trunkNumber(message, 1);
    if (!t)
        return;
    const auto e = portIndex(message, 2);
    if (!e)
        return;
    const QString ext = m_board.extensionNumber(*e);
    m_board.setExtensionBusy(*e);
    TTRK *s = m_board.slot(*t);
    QString caller = s->callerNumber;
    if (caller.endsWith(QLatin1Char('C')))
        caller.chop(1);
    s->calling = ext;
    s->account = TTRK::AnsweredMarker; // answered: the release logs no missed call
    m_board.XiantuJ(Board::trunkTag(*t) + ext + QStringLiteral("正在接听外线") + QString::number(*t), Board::trunkTag(*t));
    m_board.Guatu(QLatin1Char('(') + QString::number(*e) + QLatin1Char(')') + ext + QStringLiteral("-提机"));
    const QString sql = QStringLiteral("insert into laidian(ldlx, calling, callendo) values(?, ?, ?)");
    const QVariantList row { QStringLiteral("已接来电"), caller, ext };
    if (m_writeRow)
        m_writeRow(sql, row);
    else
        m_db.exec(sql, row);
    emit callerLogChanged();
}

} // namespace pbx
