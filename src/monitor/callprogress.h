#pragma once

#include <QString>

namespace pbx {

class Board;
struct TTRK;
class Dispatcher;

// The exchange's call-progress reports: off hook, on hook, trunk seizure,
// dialled digits, internal answer, account seizure, trunk idle, polarity
// reversal and fax detection. They change the board and the trunk call slots
// only; nothing is written to the database here.
class CallProgress
{
public:
    explicit CallProgress(Board &board);

    void registerWith(Dispatcher &dispatcher);

    void ChuLiTiJi(const QString &message);      // EA10 off hook
    void ChuLiGuaJi(const QString &message);     // EA13 on hook
    void ChuLiZJT(const QString &message);       // EA15 trunk seized
    void ChuLiZJB(const QString &message);       // EA16 dialled digit
    void ChuLiTHN(const QString &message);       // EA11 internal call answered
    void ChuLiZH(const QString &message);        // EA4F trunk seized with an account
    void TrunkIdle(const QString &message);      // EA12 trunk idle
    void ChuLiFanji(const QString &message);     // EA61 polarity reversal
    void ChuLiChuanZhen(const QString &message); // EA4D fax detected

private:
    // A seizure (EA15, EA4F): marks the trunk's cell, then opens its call
    // slot clean, whatever an unreleased call left in it, and frees the
    // trunk's old buttons; null, after one log line, for a trunk outside the
    // 30 slots.
    TTRK *seizeTrunk(const QString &message, int trunk);

    Board &m_board;
};

} // namespace pbx
