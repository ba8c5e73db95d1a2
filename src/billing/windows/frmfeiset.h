#pragma once

#include "core/backgroundwork.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pbx {

class TariffModel;

// The tariff window "费率设置": lists telecode by region type, searches by
// prefix or place name, adds prefixes, edits cells in place, sets one column
// for a whole region, and imports or exports tariff tables as CSV files. The
// main window places it, borderless, in its host panel.
class Tfrmfeiset : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrmfeiset(QWidget *parent = nullptr);

    // -1 until a region is chosen, then 0 ("全部") to 9.
    int regionIndex() const;
    TariffModel *model() const { return m_model; }

    // The CSV import and export behind their buttons, without the file dialog.
    void importCsv(const QString &fileName);
    bool exportCsv(const QString &fileName);
    // How the import runs: by default on a thread of its own behind a
    // progress window with "取消" (progressRunner).
    void setWorkRunner(WorkRunner runner) { m_runner = std::move(runner); }

signals:
    // "退出" was pressed; the window closes itself afterwards.
    void exitRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void regionClicked(int index);
    void search();
    void add();
    void batchEdit();
    void exitWindow();
    void chooseImportFile();
    void chooseExportFile();
    void loadRegion(int region);
    void updateFooter();
    void otherDeskChanged();

    WorkRunner m_runner;
    TariffModel *m_model;
    QTableView *m_grid;
    QButtonGroup *m_regions;
    QLineEdit *m_key;
    QLineEdit *m_code;
    QLineEdit *m_addr;
    QLabel *m_footer;
};

} // namespace pbx
