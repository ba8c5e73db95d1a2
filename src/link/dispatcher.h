#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace pbx {

// One code of the inbound message catalogue and the name of its handler.
struct CatalogueEntry
{
    const char *code;
    const char *handler;
};

// The 41 inbound codes the console knows, in catalogue order. Codes handled
// inside the dispatcher carry the name "(inline)"; the trunk-idle code EA12,
// inline as well, is served by the status board and registers as "TrunkIdle".
const std::array<CatalogueEntry, 41> &messageCatalogue();

// Chuli: hands each complete inbound message to the handler of its code. The
// code is the first four characters, compared exactly and case-sensitively;
// a message whose code is not in the catalogue, or whose code has no handler
// registered yet, is dropped without notice.
//
// Built in: EA23 sets the acknowledgement flag, EA5F reports that the exchange
// is alive, EA60 answers the exchange's poll with "EE67EB" through the sender,
// EA21 (ChuLiMS) and EA6A (ChuLiZJJFFS) change nothing.
class Dispatcher : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &message)>;
    using Sender = std::function<void(const QString &hexText)>;

    explicit Dispatcher(QObject *parent = nullptr);

    void Chuli(const QString &message);

    // Installs the handler of a catalogued code under its catalogued name.
    // Refused (false) for an unknown code, a different name or a built-in code.
    bool registerHandler(const QString &code, const QString &name, Handler handler);
    bool hasHandler(const QString &code) const;

    // Where replies sent from inside the dispatch go (SendHex of the link).
    void setSender(Sender sender) { m_sender = std::move(sender); }

    // The acknowledgement flag: set by every EA23, cleared by the parameter
    // window before it sends a set-parameter command.
    bool acknowledged() const { return m_acknowledged; }
    void clearAcknowledgement() { m_acknowledged = false; }

signals:
    // EA5F: the link lamp turns lime.
    void exchangeAlive();

private:
    void send(const QString &hexText);
    void installBuiltIns();

    std::array<Handler, 41> m_handlers;
    Sender m_sender;
    bool m_acknowledged = false;
};

} // namespace pbx
