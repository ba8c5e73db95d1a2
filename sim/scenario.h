#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace pbx::sim {

// One timed step of a scenario: wait delayMs, then send `hex` (when set) or
// hold until the console has sent a command starting with `waitFor`.
struct ScenarioStep
{
    int delayMs = 0;
    QString hex;
    QString waitFor;
    int timeoutMs = -1; // for waitFor; -1 waits for ever

    bool operator==(const ScenarioStep &o) const
    {
        return delayMs == o.delayMs && hex == o.hex && waitFor == o.waitFor && timeoutMs == o.timeoutMs;
    }
};

// Reads a scenario text into steps, expanding the named items into the
// messages the exchange sends for them. `now` dates exchange records that
// give no end time. On a fault returns nothing and sets *error to
// "line N: ...".
QList<ScenarioStep> parseScenario(const QString &text, QString *error,
                                  const QDateTime &now = QDateTime::currentDateTime());

// "500ms" is milliseconds, "2s" or "1.5s" seconds, a bare number counts in
// units of `bareUnitMs`. -1 when the text is not a duration.
int parseDuration(const QString &text, int bareUnitMs);

} // namespace pbx::sim
