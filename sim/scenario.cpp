/*
 * Turns scenario text into a flat list of timed steps, one line at a time. parseScenario strips
 * the comment, looks at the first word and either appends a step itself (wait, waitfor, raw hex)
 * or gathers key=value words into an Item for an expand function, which queues the messages of a
 * whole call with their delays. Item notes which keys were asked for, so checkAllUsed has to run
 * after the expansion. A fault does not stop an expansion: it lands in one string per line, and
 * once the line is done a non-empty string discards the steps read so far.
 */
#include "scenario.h"

#include "hex.h"
#include "messages.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace pbx::sim {

namespace {

// Pause between neighbouring messages of a call when the item gives no gap of its own.
constexpr int kDefaultGapMs = 100;

using Params = QHash<QString, QString>;

// Empty text gives false because of the +, so callers that allow an empty value test for it first.
// Without Unicode properties \d matches ASCII 0 to 9 only.
bool isDigits(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\d+$"));
    return re.match(text).hasMatch();
}

// Says nothing about length: an odd number of hex digits passes. That suits a waitfor prefix,
// while raw messages get a separate check for whole bytes.
bool isHexText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return re.match(text).hasMatch();
}

// Collects the steps of one named item; every lookup checks its value.
class Item
{
public:
    // Keeps the pointer to the caller's fault string, which must outlive the item. A fault already
    // in it, from splitting the words, stays in place.
    Item(const Params &params, QString *error) : m_params(params), m_error(error) {}

    // A negative fallback marks the key as required: empty text then fails in toInt and is
    // reported with the allowed range. An absent key and one with an empty value count the same.
    // After a fault the bad number is still returned, and the expansion runs on with it until
    // parseScenario drops the steps.
    int number(const QString &key, int low, int high, int fallback = -1)
    {
        const QString text = value(key);
        if (text.isEmpty() && fallback >= 0)
            return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < low || value > high)
            fail(QStringLiteral("%1 must be %2..%3").arg(key).arg(low).arg(high));
        return value;
    }

    QString digits(const QString &key, bool allowEmpty)
    {
        const QString text = value(key);
        if ((!allowEmpty && text.isEmpty()) || (!text.isEmpty() && !isDigits(text)))
            fail(key + QStringLiteral(" must be decimal digits"));
        return text;
    }

    // Unlike number(), a key that is present but empty is a fault here, since parseDuration
    // returns -1 for it. bareUnitMs applies to plain numbers in the text, while fallbackMs is
    // already in milliseconds.
    int duration(const QString &key, int bareUnitMs, int fallbackMs)
    {
        if (!m_params.contains(key))
            return fallbackMs;
        const int ms = parseDuration(value(key), bareUnitMs);
        if (ms < 0)
            fail(key + QStringLiteral(" is not a duration"));
        return ms;
    }

    QString text(const QString &key) { return value(key); }

    // A key the item never asked for is most likely a typing error.
    void checkAllUsed()
    {
        // Only keys passed to value() are in m_used, so an expand function must ask for each key
        // it supports, even one it then ignores. The hash has no fixed order, so with two unknown
        // keys either may be named.
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
            if (!m_used.contains(it.key()))
                fail(QStringLiteral("unknown key ") + it.key());
        }
    }

    void fail(const QString &why)
    {
        // The first fault wins; later ones are often just its consequences.
        if (m_error->isEmpty())
            *m_error = why;
    }

    // The delay counts from the previous step, not from the start of the item.
    void send(int delayMs, const QString &hex) { steps.append(ScenarioStep{delayMs, hex, QString(), -1}); }

    QList<ScenarioStep> steps;

private:
    QString value(const QString &key)
    {
        // Marked as used even when absent, which lets the lookup and the bookkeeping share one
        // path; an absent key reads as an empty string.
        m_used.insert(key);
        return m_params.value(key);
    }

    Params m_params;
    QSet<QString> m_used;
    QString *m_error;
};

// With digits=12 and the defaults the delays are 0, 100, 100, 100, 10000 and 100 ms, so the trunk
// is released 10.4 s after the port goes off hook. Talk time runs from the last digit, or from the
// reversal if there is one.
void expandOutgoing(Item &item)
{
    const int port = item.number(QStringLiteral("port"), 1, 256);
    const int trunk = item.number(QStringLiteral("trunk"), 1, 32);
    const QString digits = item.digits(QStringLiteral("digits"), false);
    // A bare talk counts in seconds and a bare gap in milliseconds: talk=5 is 5000 ms, gap=50 is
    // 50 ms.
    const int talk = item.duration(QStringLiteral("talk"), 1000, 10000);
    const int gap = item.duration(QStringLiteral("gap"), 1, kDefaultGapMs);
    const QString reversalText = item.text(QStringLiteral("reversal"));
    const bool reversal = reversalText == QLatin1String("yes");
    if (!reversalText.isEmpty() && !reversal && reversalText != QLatin1String("no"))
        item.fail(QStringLiteral("reversal must be yes or no"));
    item.send(0, msg::offHook(port));
    item.send(gap, msg::trunkSeized(port, trunk));
    for (QChar d : digits)
        item.send(gap, msg::digit(trunk, d));
    if (reversal)
        item.send(gap, msg::reversal(trunk));
    item.send(talk, msg::onHook(port));
    item.send(gap, msg::trunkReleased(trunk));
}

// No port takes part: the account seizes the trunk, and the trunk's release alone ends the call
// after the talk time.
void expandAccount(Item &item)
{
    const int account = item.number(QStringLiteral("account"), 0, 255);
    const int trunk = item.number(QStringLiteral("trunk"), 1, 32);
    const QString digits = item.digits(QStringLiteral("digits"), false);
    const int talk = item.duration(QStringLiteral("talk"), 1000, 10000);
    const int gap = item.duration(QStringLiteral("gap"), 1, kDefaultGapMs);
    item.send(0, msg::accountSeized(account, trunk));
    for (QChar d : digits)
        item.send(gap, msg::digit(trunk, d));
    item.send(talk, msg::trunkReleased(trunk));
}

void expandIncoming(Item &item)
{
    const int trunk = item.number(QStringLiteral("trunk"), 1, 32);
    // The caller's number may be missing, and incomingCall() then gets an empty string.
    const QString caller = item.digits(QStringLiteral("caller"), true);
    const int repeats = item.number(QStringLiteral("repeats"), 1, 100, 1);
    const int gap = item.duration(QStringLiteral("gap"), 1, kDefaultGapMs);
    // Without a ring key the rings follow each other at the gap, so gap has to be read first.
    const int ring = item.duration(QStringLiteral("ring"), 1, gap);
    const int talk = item.duration(QStringLiteral("talk"), 1000, 10000);
    const QString answer = item.text(QStringLiteral("answer"));

    // Zero stands for an unanswered call and selects the branch below; a valid answer starts at
    // port 1.
    int port = 0;
    if (answer.startsWith(QLatin1String("port:"))) {
        bool ok = false;
        port = answer.mid(5).toInt(&ok);
        if (!ok || port < 1 || port > 256)
            item.fail(QStringLiteral("answer must be port:1..256 or none"));
    } else if (!answer.isEmpty() && answer != QLatin1String("none")) {
        item.fail(QStringLiteral("answer must be port:N or none"));
    }

    // The first ring has no delay. With repeats=3, ring=4s and no answer the delays are 0, 4000
    // and 4000 ms, then 4000 for the idle trunk and 100 for its release.
    for (int i = 0; i < repeats; ++i)
        item.send(i ? ring : 0, msg::incomingCall(trunk, caller));
    if (port) {
        item.send(gap, msg::offHook(port));
        item.send(gap, msg::incomingAnswered(trunk, port));
        item.send(talk, msg::onHook(port));
        item.send(gap, msg::trunkReleased(trunk));
    } else {
        item.send(ring, msg::trunkIdle(trunk));
        item.send(gap, msg::trunkReleased(trunk));
    }
}

// Both ports hang up, the calling one first, and no trunk is involved.
void expandInternal(Item &item)
{
    const int from = item.number(QStringLiteral("from"), 1, 256);
    const int to = item.number(QStringLiteral("to"), 1, 256);
    const int talk = item.duration(QStringLiteral("talk"), 1000, 10000);
    const int gap = item.duration(QStringLiteral("gap"), 1, kDefaultGapMs);
    item.send(0, msg::offHook(from));
    item.send(gap, msg::internalAnswer(to, from));
    item.send(talk, msg::onHook(from));
    item.send(gap, msg::onHook(to));
}

// Yields a single message without delay. Trunk, minutes and account fall back to 1, 1 and 0, while
// port and digits are required.
void expandRecord(Item &item, const QString &kind, const QDateTime &now)
{
    msg::ExchangeRecord r;
    r.port = item.number(QStringLiteral("port"), 1, 256);
    r.trunk = item.number(QStringLiteral("trunk"), 1, 32, 1);
    r.minutes = item.number(QStringLiteral("minutes"), 0, 255, 1);
    r.account = item.number(QStringLiteral("account"), 0, 255, 0);
    r.digits = item.digits(QStringLiteral("digits"), false);
    // The end time defaults to the caller's now, so passing a fixed now to parseScenario keeps the
    // result the same from run to run.
    r.end = now;
    const QString end = item.text(QStringLiteral("end"));
    if (!end.isEmpty()) {
        r.end = QDateTime::fromString(end, Qt::ISODate);
        if (!r.end.isValid())
            item.fail(QStringLiteral("end must read yyyy-MM-ddTHH:mm"));
    }
    if (kind == QLatin1String("ea62"))
        item.send(0, msg::recordEa62(r));
    else if (kind == QLatin1String("ea69"))
        item.send(0, msg::recordEa69(r));
    else
        item.fail(QStringLiteral("record must be ea62 or ea69"));
}

} // namespace

// With bareUnitMs 1000, "1.5" gives 1500; with 1 it gives 1, as the fraction is cut off. A sign
// does not match the pattern, which leaves -1 free to mean a fault.
int parseDuration(const QString &text, int bareUnitMs)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)(ms|s)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    const double ms = unit == QLatin1String("ms") ? value : unit == QLatin1String("s") ? value * 1000 : value * bareUnitMs;
    // Exactly 24 hours, 86400000 ms, is still accepted. The limit is tested on the double, before
    // the cast, so the value fits an int.
    return ms > 24 * 3600 * 1000.0 ? -1 : int(ms);
}

QList<ScenarioStep> parseScenario(const QString &text, QString *error, const QDateTime &now)
{
    QList<ScenarioStep> steps;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A # starts a comment wherever it stands, also in the middle of a word.
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // simplified() turns tabs and a trailing carriage return into plain spaces, so files with
        // CRLF line ends read the same. Blank and comment-only lines leave no words but still
        // count in the line number.
        QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;

        QString fault;
        const QString head = words.first().toLower();
        if (head == QLatin1String("wait")) {
            // A wrong number of words takes the same -1 path as a bad duration, so one message
            // covers both.
            const int ms = words.size() == 2 ? parseDuration(words[1], 1) : -1;
            if (ms < 0)
                fault = QStringLiteral("wait needs one duration");
            else
                steps.append(ScenarioStep{ms, QString(), QString(), -1});
        } else if (head == QLatin1String("waitfor")) {
            // Stays -1, which means no limit, when no timeout is given. A bad timeout is -1 too,
            // so the check below looks at the word count to tell them apart.
            int timeout = -1;
            if (words.size() == 3 && words[2].startsWith(QLatin1String("timeout=")))
                timeout = parseDuration(words[2].mid(8), 1);
            if (words.size() < 2 || words.size() > 3 || !isHexText(words[1]) || (words.size() == 3 && timeout < 0))
                fault = QStringLiteral("waitfor needs a hex prefix and an optional timeout=MS");
            else
                steps.append(ScenarioStep{0, QString(), words[1].toUpper(), timeout});
        } else if (head == QLatin1String("outgoing") || head == QLatin1String("incoming")
                   || head == QLatin1String("internal") || head == QLatin1String("record")
                   || head == QLatin1String("account")) {
            QString kind;
            // The record kind is a bare word without an equals sign and must be taken out before
            // the rest is split into pairs.
            if (head == QLatin1String("record") && words.size() > 1)
                kind = words.takeAt(1).toLower();
            Params params;
            for (const QString &word : words.mid(1)) {
                const int eq = word.indexOf(QLatin1Char('='));
                // Zero is refused as well as -1, because "=5" has no key. Keys are lowered but
                // values keep their case, and a repeated key keeps its last value.
                if (eq <= 0)
                    fault = QStringLiteral("expected key=value, got ") + word;
                else
                    params.insert(word.left(eq).toLower(), word.mid(eq + 1));
            }
            Item item(params, &fault);
            if (head == QLatin1String("outgoing"))
                expandOutgoing(item);
            else if (head == QLatin1String("incoming"))
                expandIncoming(item);
            else if (head == QLatin1String("internal"))
                expandInternal(item);
            else if (head == QLatin1String("account"))
                expandAccount(item);
            else
                expandRecord(item, kind, now);
            item.checkAllUsed();
            steps += item.steps;
        } else {
            // A raw message, optionally after a delay in milliseconds.
            int delay = 0;
            // A leading decimal word is a delay only if more words follow: "250 EA 5F" waits 250
            // ms and sends EA5F, while "1234" alone is a message of two bytes.
            if (words.size() >= 2 && isDigits(words.first()))
                delay = words.takeFirst().toInt();
            // Spaces between bytes are free, so EA 5F and EA5F read alike. The step stores
            // uppercase, and SimServer::send compares against uppercase prefixes.
            const QString hex = words.join(QString());
            if (!isHexText(hex) || hex.size() % 2)
                fault = QStringLiteral("not a message in hex: ") + line.trimmed();
            else
                steps.append(ScenarioStep{delay, hex.toUpper(), QString(), -1});
        }
        // Tested after each line, so reading stops at the first bad line and no partial scenario
        // is returned. The caller may pass a null error.
        if (!fault.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(fault);
            return {};
        }
    }
    if (error)
        error->clear();
    return steps;
}

} // namespace pbx::sim
