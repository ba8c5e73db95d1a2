#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace pbx {

// The call in progress on one trunk, collected from the exchange's reports
// until the trunk is released.
struct TTRK {
    // The account field of an answered incoming call: the release logs no
    // missed call for it, and it is never stored with a record.
    static constexpr int AnsweredMarker = 1858;

    QDateTime startTime;
    QString calling;         // extension, three-digit account, "0" for incoming
    QString digits;          // dialled digits, at most 20
    int billableSeconds = 0;
    QString callerNumber;    // caller ID of an incoming call, may end in "C"
    QString incomingMarker;  // the trunk number while an incoming call is on it
    int account = 0;         // account number, or 1858 once an incoming call was answered
    int reversal = 0;        // 999 once the exchange reported a polarity reversal

    // Whether anything of a call is still held: a release or a new seizure
    // has not yet closed it.
    bool busy() const;
    // Back to idle, with the start time now.
    void clear(const QDateTime &now);
};

// Picture numbers of the activity buttons.
enum ActivityPicture {
    PictureNone = -1,
    PictureOutgoingTaken = 0,
    PictureInternalTalk = 2,
    PictureIncomingTrunk = 3,
    PictureNewActivity = 4,
    PictureAnswering = 5,
};

enum class LampColor { Red, Lime };

// The live picture of the exchange as plain data: one cell per extension port,
// one cell per trunk, the 30 activity buttons, the link lamp, the extension
// number and password lists and the 30 trunk call slots. The views only paint
// it; every change is announced by a signal.
class Board : public QObject
{
    Q_OBJECT
public:
    static constexpr int PortCount = 256;
    static constexpr int ExtensionColumns = 16;
    static constexpr int TrunkCells = 32;  // the trunk grid: 2 columns by 16 rows
    static constexpr int TrunkColumns = 2;
    static constexpr int SlotCount = 30;
    static constexpr int ButtonCount = 30;
    static constexpr int MaxDigits = 20;

    explicit Board(QObject *parent = nullptr);

    // Extension number and password lists, positions 1..256 in row order of
    // the yonghu table; positions beyond the rows given stay empty. Rows past
    // the 256th are ignored.
    void setExtensionLists(const QStringList &numbers, const QStringList &passwords);
    // E(n): the extension number at position n, empty outside 1..256.
    QString extensionNumber(int port) const;
    QString extensionPassword(int port) const;
    // One position of the number list (a renumbered extension); ignored
    // outside 1..256.
    void setExtensionNumber(int port, const QString &number);
    // One position of the password list (an extension's IP tail).
    void setExtensionPassword(int port, const QString &password);

    // Cell of port n at column (n-1) mod 16, row (n-1) div 16; ports outside
    // 1..256 have no cell and are ignored.
    static bool portCell(int port, int *column, int *row);
    QString extensionCell(int port) const;
    void setExtensionBusy(int port);  // " " + E(n)
    void clearExtensionCell(int port);

    // Cell of trunk t at column (t-1) mod 2, row (t-1) div 2; trunks outside
    // 1..32 have no cell.
    static bool trunkCellPosition(int trunk, int *column, int *row);
    QString trunkCell(int trunk) const;
    void setTrunkInUse(int trunk);  // " 外线" + t
    void clearTrunkCell(int trunk);

    // "(" + t + ".)": how a trunk stands in an activity caption.
    static QString trunkTag(int trunk);

    // Activity buttons 1..30. Matching is a case-insensitive substring test.
    QString buttonCaption(int k) const;
    int buttonPicture(int k) const;
    // First free button gets the caption; 0 when none is free.
    int Xiantu(const QString &caption);
    // First non-empty button containing match gets the new caption; 0 when none.
    int XiantuJ(const QString &caption, const QString &match);
    // First button containing match is freed; 0 when none.
    int Guatu(const QString &match);
    // First non-empty button containing match gets text appended, and the
    // picture when one other than KeepPicture is given; 0 when none.
    static constexpr int KeepPicture = -2;
    int appendToActivity(const QString &match, const QString &text, int picture = KeepPicture);
    // Frees every button that names trunk t: a new call on the trunk means
    // the calls they describe are over.
    void freeTrunkButtons(int trunk);
    // Replaces the caption of button k as it stands (the one-second timer's
    // billing mark); ignored outside 1..30.
    void setButtonCaption(int k, const QString &caption);

    LampColor lamp() const { return m_lamp; }
    void setLamp(LampColor color);

    // Trunk call slot t, 1..30; null outside.
    TTRK *slot(int trunk);
    const TTRK *slot(int trunk) const;
    // All 30 start times := now, the rest to idle values.
    void resetSlots(const QDateTime &now);

    // A new call (seizure or incoming call) on trunk t, 1..30: the slot
    // returns to idle with start time now and the trunk's buttons are freed,
    // so nothing of a call whose release was never heard passes to the new
    // one; such a call that was in charge is named in the error log. True
    // when the slot held such a call.
    bool startCall(int trunk, const QDateTime &now);

    // The link to the exchange dropped: what it reported before is no longer
    // known to be true (calls may end unseen), so the board forgets every
    // call: buttons and cells are cleared and the slots return to idle. The
    // board then shows only what the exchange reports from the reconnect on.
    void linkLost(const QDateTime &now);

signals:
    void extensionCellChanged(int port);
    void trunkCellChanged(int trunk);
    void buttonChanged(int k);
    void lampChanged(pbx::LampColor color);

private:
    void setButton(int k, const QString &caption, int picture);

    std::array<QString, PortCount> m_numbers;
    std::array<QString, PortCount> m_passwords;
    std::array<QString, PortCount> m_extensionCells;
    std::array<QString, TrunkCells> m_trunkCells;
    std::array<QString, ButtonCount> m_captions;
    std::array<int, ButtonCount> m_pictures;
    std::array<TTRK, SlotCount> m_slots;
    LampColor m_lamp = LampColor::Red;
};

} // namespace pbx
