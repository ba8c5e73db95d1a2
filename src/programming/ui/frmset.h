#pragma once

#include "programming/trunkbatch.h"

#include <QDialog>

#include <functional>

namespace pbx {

class Board;
class Database;

// "外线参数批量设置": sets parameters of every trunk at once with the
// commands that carry no trunk field, and the two ring extensions of
// computer-duty mode. Every field is checked before anything is sent.
class TfrmSet : public QDialog {
    Q_OBJECT
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString SentText;

    // reloadGrid: reopens the parameter window's trunk grid.
    TfrmSet(Database& db, Sender send, const Board& board, std::function<void()> reloadGrid,
        QWidget* parent = nullptr);

    TrunkBatchFields fields() const;
    // "设定".
    void apply();
    // Whether a command given now goes out at once; unset: always. While it
    // says no, "设定" sends nothing, writes nothing and says so.
    void setLinkReady(std::function<bool()> ready) { m_linkReady = std::move(ready); }

private:
    Database& m_db;
    Sender m_send;
    const Board& m_board;
    std::function<void()> m_reloadGrid;
    std::function<bool()> m_linkReady;
    QString m_openedRing[2]; // the ring fields as the settings filled them
};

} // namespace pbx
