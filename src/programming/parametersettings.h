#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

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
    // Third outgoing code: RzComboBox7 index, cbb7 index (-1 empty).
    int thirdCodeIndex = -1;
    int thirdCodeDigitIndex = -1;
    QString serialPortText; // RzComboBox8: "Com" + value
    bool screenPop = false; // rzchckbx1
    QString forwardingPortText; // cbb8: "Com" + value
    bool forwarding = false; // rb2

    static ParameterSettings read(const Settings& settings);
};

// The prefix-length list (lst1): "字头1=4位" .. "字头9=4位"; an empty value
// shows as 4.
QStringList prefixLengthLines(const Settings& settings);

} // namespace pbx
