#pragma once

#include "programming/batchsettings.h"

#include <QDialog>

#include <functional>

namespace pbx {

class Board;
class Database;

// "批量设置界面": sets parameters of every extension at once with the
// all-extensions commands. Every field is checked before anything is sent;
// clearing or restoring all numbers is asked about first.
class TfrmBatchSet : public QDialog {
    Q_OBJECT
public:
    using Sender = std::function<void(const QString& hex)>;
    static const QString SentText;

    // reloadGrid: reopens the parameter window's extension grid.
    TfrmBatchSet(
        Database& db, Sender send, Board* board, std::function<void()> reloadGrid, QWidget* parent = nullptr);

    BatchFields fields() const;
    // "设定".
    void apply();
    // Whether a command given now goes out at once; unset: always. While it
    // says no, "设定" sends nothing, writes nothing and says so.
    void setLinkReady(std::function<bool()> ready) { m_linkReady = std::move(ready); }

private:
    Database& m_db;
    Sender m_send;
    Board* m_board;
    std::function<void()> m_reloadGrid;
    std::function<bool()> m_linkReady;
};

} // namespace pbx
