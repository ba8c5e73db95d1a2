#pragma once

#include "programming/ackwait.h"
#include "programming/extensionsetters.h"

#include <QObject>

#include <functional>

namespace pbx {

class Database;
class Dispatcher;
class PbxLink;

// A setter's change for callers with nobody at the desk to tell about an
// unconfirmed value (the web API): the commands go out, and the statements
// run only once the exchange has acknowledged the last one. A change the
// exchange does not acknowledge is not stored at all. One change at a time;
// the outcome comes back through the callback, never as a message box.
class ConfirmedChange : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Stored,
        LinkDown, // nothing sent
        Busy, // another change is still waiting; nothing sent
        NotAcknowledged, // sent, nothing stored
        StoreFailed, // acknowledged, the statements failed
    };
    using Done = std::function<void(Outcome)>;

    ConfirmedChange(Database& db, Dispatcher& dispatcher, PbxLink& link, QObject* parent = nullptr);

    bool busy() const { return static_cast<bool>(m_done); }
    // done runs once, possibly before run returns (link down, busy).
    void run(const SetterChange& change, Done done);

    // Texts for the outcomes, as the windows word them.
    static QString text(Outcome outcome);

private:
    void finish(bool acknowledged);

    Database& m_db;
    PbxLink& m_link;
    AckWait m_ack;
    SetterChange m_change;
    Done m_done;
};

} // namespace pbx
