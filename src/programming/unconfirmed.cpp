/*
 * Keeps a set of keys and emits changed() once per call, and only when the set really changed, so
 * repeated marks or clears cause no redraw.
 */
#include "programming/unconfirmed.h"

#include <QHashFunctions>

namespace pbx {

const QString UnconfirmedValues::Text = QStringLiteral("交换机未确认");

// Must cover no field that operator== leaves out, or equal keys could hash differently.
size_t qHash(const UnconfirmedValues::Key& key, size_t seed)
{
    return qHashMulti(seed, key.table, key.row, key.column);
}

void UnconfirmedValues::mark(const QList<Key>& keys)
{
    bool grew = false;
    for (const Key& k : keys)
        if (!m_keys.contains(k)) {
            m_keys.insert(k);
            grew = true;
        }
    if (grew)
        emit changed();
}

void UnconfirmedValues::clear(const QList<Key>& keys)
{
    bool shrank = false;
    // |= does not short-circuit, so each key is removed even after one was found.
    for (const Key& k : keys)
        shrank |= m_keys.remove(k);
    if (shrank)
        emit changed();
}

} // namespace pbx
