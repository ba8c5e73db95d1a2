#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace pbx {

// Values the console wrote and sent to the exchange whose acknowledgement
// never came. The value stays written (the exchange may have taken it and
// only its answer been lost), but the grids show it apart until a report of
// the exchange or a confirmed change replaces it. Held for the whole run, so
// a parameter window opened again still shows the marks.
class UnconfirmedValues : public QObject {
    Q_OBJECT
public:
    // One shown value: a table's row (port, trunk) and column, or a settings
    // key with row 0 (table "ini", column "section/key").
    struct Key {
        QString table;
        int row = 0;
        QString column;
        bool operator==(const Key& o) const { return table == o.table && row == o.row && column == o.column; }
    };

    // The tooltip of a marked cell.
    static const QString Text;
    // Settings-file values the other tabs show and send.
    static Key setting(const QString& section, const QString& key)
    {
        return Key { QStringLiteral("ini"), 0, section + QLatin1Char('/') + key };
    }

    using QObject::QObject;

    void mark(const QList<Key>& keys);
    void clear(const QList<Key>& keys);
    bool contains(const Key& key) const { return m_keys.contains(key); }
    bool contains(const QString& table, int row, const QString& column) const
    {
        return contains(Key { table, row, column });
    }
    int size() const { return int(m_keys.size()); }

signals:
    void changed();

private:
    QSet<Key> m_keys;
};

size_t qHash(const UnconfirmedValues::Key& key, size_t seed = 0);

} // namespace pbx
