#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace pbx {

class Settings;

// What the parameter window puts into its controls when it shows, read from
// the settings file in one go.
struct ParameterSettings {
    QString flashTime; // edt2
    QString delays[4]; // RzNumericEdit1..4: 市话, 郊区, 国内, 国际
    QString faxExtension; // RzEdit7
    QTime dutyTimes[4]; // rzdtmpckrrzx3..6 (invalid when unreadable)
    QString dutyModes[2]; // RzComboBox1, RzComboBox2
    QString daySwitchDays[2]; // RzComboBox3, RzComboBox4
    QString daySwitchModes[2]; // cbb1, cbb2
    bool network = false; // [端口] 串口 is "99"
    QString networkAddress; // RzMaskEdit1
    QString ivrMode; // cbb4
    // Second outgoing code: cbb6 index (-1 empty), cbb5 text.
    int secondCodeIndex = -1;
    QString secondCodeDigit;
    // Third outgoing code, stored the same way: RzComboBox7 index, cbb7 text.
    int thirdCodeIndex = -1;
    QString thirdCodeDigit;
    QString serialPortText; // RzComboBox8: "Com" + value
    bool screenPop = false; // rzchckbx1
    QString forwardingPortText; // cbb8: "Com" + value
    bool forwarding = false; // rb2

    static ParameterSettings read(const Settings& settings);
};

// An outgoing code as [第二出局码] / [第三出局码] 出局 holds it: the access
// digit followed by the trunk number ("83", "812"); "00" is none. A trunk
// written as one hex digit ("8A", by earlier reports) reads as its value.
struct OutgoingCode {
    QString digit;
    int trunk = 0;
};
std::optional<OutgoingCode> readOutgoingCode(const QString& stored);

// The prefix-length list (lst1): "字头1=4位" .. "字头9=4位"; an empty value
// shows as 4.
QStringList prefixLengthLines(const Settings& settings);

} // namespace pbx
