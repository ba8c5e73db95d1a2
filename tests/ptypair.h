#pragma once

// Two pseudo-terminals joined by socat: what one end writes, the other reads,
// as over a null-modem cable. The ends are symbolic links at the given paths;
// socat is stopped when the pair goes.

#include "testtime.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

class PtyPair
{
public:
    PtyPair(const QString &first, const QString &second)
        : first(first)
        , second(second)
    {
        m_socat.start(QStringLiteral("socat"),
                      { QStringLiteral("pty,raw,echo=0,link=") + first, QStringLiteral("pty,raw,echo=0,link=") + second });
    }
    ~PtyPair()
    {
        m_socat.terminate();
        m_socat.waitForFinished();
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // socat is running and both ends exist (false when socat is missing).
    bool ready()
    {
        return m_socat.waitForStarted()
            && QTest::qWaitFor([this] { return QFileInfo::exists(first) && QFileInfo::exists(second); },
                               waitMs(10000));
    }

    const QString first;
    const QString second;

private:
    QProcess m_socat;
};
