/*
 * Feeds a table view from one SQL statement and formats its cells. load() runs the statement,
 * hands the open query to the base class and has the database count the rows; loaded then reports
 * the total, or 0 after a failure. data() and headerData() change a few roles and leave the rest
 * to the base class.
 */
#include "monitor/ui/sqlgridmodel.h"

#include "db/database.h"

#include <QColor>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace pbx {

SqlGridModel::SqlGridModel(Database &db, QObject *parent)
    : QSqlQueryModel(parent)
    , m_db(db)
{
}

bool SqlGridModel::load(const QString &sql, const QVariantList &params)
{
    // Stored before the run, so reload() can repeat a statement that failed.
    m_sql = sql;
    m_params = params;
    QSqlQuery q(m_db.connection());
    if (!m_db.run(q, sql, params)) {
        clear();
        m_total = 0;
        emit loaded(m_total);
        return false;
    }
    setQuery(std::move(q));
    // The alias is required by PostgreSQL and harmless on SQLite.
    m_total = m_db.scalar(QStringLiteral("select count(*) from (%1) as counted").arg(sql), params).toLongLong();
    emit loaded(m_total);
    return true;
}

bool SqlGridModel::reload()
{
    // Before the first load there is nothing to repeat: false comes back and loaded is not
    // emitted.
    return m_sql.isEmpty() ? false : load(m_sql, m_params);
}

QString SqlGridModel::displayText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // 12.5 becomes "12.5000" and then "12.5"; 3 becomes "3.0000", "3." and then "3".
        QString text = QString::number(value.toDouble(), 'f', 4);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    default:
        return value.toString();
    }
}

QVariant SqlGridModel::data(const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayText(QSqlQueryModel::data(index, role));
    case Qt::TextAlignmentRole:
        if (m_centred)
            return int(Qt::AlignCenter);
        break;
    case Qt::ForegroundRole:
        if (m_rowColour) {
            const QColor colour = m_rowColour(record(index.row()));
            if (colour.isValid())
                return colour;
        }
        break;
    default:
        break;
    }
    return QSqlQueryModel::data(index, role);
}

QVariant SqlGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns beyond the captions keep the base class's header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_captions.size())
        return m_captions.at(section);
    return QSqlQueryModel::headerData(section, orientation, role);
}

} // namespace pbx
