#pragma once

#include <QLabel>

namespace pbx {

// The line that stands above the caller notices on screen when more calls
// came in than notices are shown: "另有 N 个来电", the callers in its tool
// tip. It never takes the focus and is placed by the notices' stacking.
class TNoticeSummary : public QLabel
{
    Q_OBJECT
public:
    explicit TNoticeSummary(QWidget *owner);

    // Shows the count of calls not shown and their notices' texts.
    void setCalls(const QStringList &messages);

    static constexpr int Height = 26;
};

} // namespace pbx
