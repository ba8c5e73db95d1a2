#pragma once

#include "core/textutil.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace pbx {

class Database;
class SqlGridModel;

// The current-records grid cxGridDBTableView2: the 50 latest call records,
// newest first, with the record count in the footer.
class CurrentRecordsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CurrentRecordsPanel(Database &db, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    SqlGridModel *model() const { return m_model; }
    QString footerText() const;

public slots:
    void reload();

private:
    SqlGridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_footer = nullptr;
    bool m_shown = false; // loaded once: follows other desks from then on
};

} // namespace pbx
