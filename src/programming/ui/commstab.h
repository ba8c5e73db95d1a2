#pragma once

#include "programming/ui/parametertab.h"

#include <functional>

class QAbstractItemModel;
class QTableView;

namespace pbx {

class Board;
class Database;
class IncomingCalls;

// Tab 通讯: serial port, network address and the network-module tool,
// record forwarding, the screen-pop switch and the extension IP grid (qry7,
// reloaded on every activation by the frame; a double-click sets a tail).
class CommunicationsTab : public ParameterTab {
    Q_OBJECT
public:
    CommunicationsTab(QAbstractItemModel* extensionIp, Database& db, Board* board, IncomingCalls& incoming,
        std::function<void()> reloadGrid, QWidget* parent = nullptr);
    void loadSettings(const ParameterSettings& settings) override;

    // The IP tail of a grid row (the double-click).
    void setIpTail(int row);

private:
    QAbstractItemModel* m_model;
    Database& m_db;
    Board* m_board;
    IncomingCalls& m_incoming;
    std::function<void()> m_reloadGrid;
    QTableView* m_view = nullptr;
};

} // namespace pbx
