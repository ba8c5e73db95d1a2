#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

namespace pbx {

class Database;
class SqlGridModel;

// The caller log of the tab "来电显示": answered and missed incoming calls
// from laidian, searched by extension or caller number. A double-click on a
// cell exports the grid to a spreadsheet.
class CallerLogPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CallerLogPanel(Database &db, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    SqlGridModel *model() const { return m_model; }
    QString footerText() const;

public slots:
    // The 50 latest rows, newest first.
    void reload();
    // "查询": rows whose extension contains the entry's text.
    void search();
    // "未接查询": missed calls whose caller number contains the entry's text.
    void searchMissed();
    // "删除": deletes the rows "查询" would show, then shows what is left.
    void deleteMatching();

private:
    QString pattern() const;

    Database &m_db;
    SqlGridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_footer = nullptr;
    QLineEdit *m_entry = nullptr;
};

} // namespace pbx
