#pragma once

#include "programming/ui/parametertab.h"

class QAbstractItemModel;

namespace pbx {

class PrefixOperations;

// Tab 字头管理: restricted prefixes (qry3), the numbering plan with the
// prefix-length list, the access digits and the second and third outgoing
// codes.
class PrefixTab : public ParameterTab {
    Q_OBJECT
public:
    PrefixTab(QAbstractItemModel* prefixes, PrefixOperations& operations, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;
    // lst1 is filled by the frame, which reads the prefix lengths.
    void setPrefixLengthLines(const QStringList& lines);

private:
    PrefixOperations& m_ops;
};

} // namespace pbx
