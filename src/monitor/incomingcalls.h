#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace pbx {

class Board;
class Database;
class Dispatcher;

// Incoming calls: the exchange reports the caller's number on a trunk while it
// rings (EA18, repeatedly) and the extension that answered (EA19). The first
// report of a call shows it on the board and, with the screen-pop switch on,
// asks for a notice with the caller's customer card; an answer is logged in
// laidian.
class IncomingCalls : public QObject
{
    Q_OBJECT
public:
    IncomingCalls(Board &board, Database &db, QObject *parent = nullptr);

    void registerWith(Dispatcher &dispatcher);

    // Where the caller-log row of an answered call is written (the console's
    // record store, so that it commits with the records of its block);
    // without one it is written on its own.
    using RowWriter = std::function<void(const QString &sql, const QVariantList &params)>;
    void setRowWriter(RowWriter writer) { m_writeRow = std::move(writer); }

    void ChuLiLD(const QString &message);  // EA18
    void ChuLiHao(const QString &message); // EA19

    // [开关设置] 弹屏 as the console holds it: "开" shows caller notices.
    void setScreenPop(const QString &value) { m_screenPop = value; }
    QString screenPop() const { return m_screenPop; }

    // The caller number of the latest incoming call; the customer window
    // starts with it.
    QString lastCallerNumber() const { return m_lastCaller; }
    void clearLastCallerNumber() { m_lastCaller.clear(); }
    // The release of a call also names its caller (a missed call).
    void setLastCallerNumber(const QString &number) { m_lastCaller = number; }

    // The notice text for a caller: the number, and when a customer card has
    // that phone number, name, phone, taste and remark of the first such card,
    // one per line.
    QString noticeText(const QString &callerNumber);

    static QString noticeLinkText() { return QStringLiteral("来电提示系统［详细资料]"); }
    static constexpr int NoticeMilliseconds = 7000;

signals:
    // Show a notice: text, display time, kind (0: caller notice, plays msg.wav),
    // link text and the caller number the notice is about (its link opens
    // that caller's card, whatever calls came in since).
    void noticeRequested(const QString &text, int milliseconds, int kind, const QString &linkText,
                         const QString &callerNumber);
    // A row was added to laidian: the caller-log grid reloads.
    void callerLogChanged();

private:
    Board &m_board;
    Database &m_db;
    RowWriter m_writeRow;
    QString m_screenPop = QStringLiteral("关");
    QString m_lastCaller;
};

} // namespace pbx
