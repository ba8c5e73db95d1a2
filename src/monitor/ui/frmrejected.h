#pragma once

#include <QDialog>

class QLabel;
class QSqlQueryModel;
class QTableView;

namespace pbx {

// The exchange records kept out of billing because they are no call (line
// noise: a called number that is empty or holds what no dialled digit is),
// newest first, with their count, each as it arrived; "导出" writes the grid
// to a spreadsheet like the other grids.
class TfrmRejected : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRejected(QWidget *parent = nullptr);

    // "共 N 条" for the count of rejected records.
    static QString countText(int records);
    // The number of rejected records, 0 when it cannot be read.
    static int count();

    QTableView *grid() const { return m_grid; }

public slots:
    void reload();

private:
    QSqlQueryModel *m_model;
    QTableView *m_grid;
    QLabel *m_count;
};

} // namespace pbx
