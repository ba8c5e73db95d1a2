#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pbx {

class Database;
class SqlGridModel;

// The caller log of the tab "来电显示": answered and missed incoming calls
// from laidian, searched by extension or caller number. It shows the latest
// calls, following each newly logged one, until the operator searches; a
// search result stays until "最新来电" is pressed. A double-click on a cell
// exports the grid to a spreadsheet.
class CallerLogPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CallerLogPanel(Database &db, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    SqlGridModel *model() const { return m_model; }
    QString footerText() const;
    QSize sizeHint() const override;
    // True while a search result, not the latest calls, is shown.
    bool showsQuery() const { return m_showsQuery; }
    // Height of the footer, entry and buttons below the grid.
    int controlsHeight() const;

public slots:
    // The 50 latest rows, newest first; leaves a search result ("最新来电").
    void reload();
    // A call was logged: the latest rows are read again, unless a search
    // result is shown.
    void callLogged();
    // "查询": rows whose extension contains the entry's text.
    void search();
    // "未接查询": missed calls whose caller number contains the entry's text.
    void searchMissed();
    // "删除": deletes the rows "查询" would show, then shows what is left.
    // With an empty field that is the whole log, which is asked first.
    void deleteMatching();

private:
    QString pattern() const;
    void setShowsQuery(bool query);

    Database &m_db;
    SqlGridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_footer = nullptr;
    QLineEdit *m_entry = nullptr;
    QPushButton *m_latestButton = nullptr;
    bool m_showsQuery = false;
    bool m_shown = false; // loaded once: follows other desks from then on
};

} // namespace pbx
