#pragma once

#include "programming/numberdownload.h"
#include "programming/ui/parametertab.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QTableView;

namespace pbx {

class GeneralOperations;
class ParameterQueries;
class PbxLink;
class TfrmPrograss;

// Tab 综合参数: the ACD list (qry4), account roaming (qry5), the fax
// extension and the exchange-wide operations, handed to GeneralOperations;
// the number download runs here with its progress window.
class GeneralTab : public ParameterTab {
    Q_OBJECT
public:
    GeneralTab(GeneralOperations& operations, ParameterQueries& queries, PbxLink& link,
        QWidget* parent = nullptr);
    ~GeneralTab() override;
    void loadSettings(const ParameterSettings& settings) override;

    // "下传现时分机号码": every row of the extension grid, one command each.
    void downloadNumbers();
    NumberDownload* download() const { return m_download; }

signals:
    // "获取交换机参数" sent: the monitoring view comes to the front.
    void monitorRequested();

private:
    void downloadFinished();

    GeneralOperations& m_operations;
    ParameterQueries& m_queries;
    PbxLink& m_link;
    QLabel* m_note = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPointer<NumberDownload> m_download;
    TfrmPrograss* m_progress = nullptr;
};

} // namespace pbx
