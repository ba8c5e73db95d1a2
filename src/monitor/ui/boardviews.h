#pragma once

#include "monitor/board.h"

#include <QColor>
#include <QTableWidget>
#include <QWidget>

#include <array>

class QPushButton;

namespace pbx {

// A status grid of the board: the extension grid RzStringGrid1 (16 x 16 ports)
// or the trunk grid RzStringGrid6 (2 x 16 trunks). It repaints a cell whenever
// the board announces a change of it; nothing is polled.
class StatusGrid : public QTableWidget
{
    Q_OBJECT
public:
    enum Kind { Extensions, Trunks };
    StatusGrid(Board &board, Kind kind, QWidget *parent = nullptr);

    // Pixel sizes of the cell text: the smallest, which every cell has room
    // for, and the largest, when the window gives the cells room to spare.
    static constexpr int SmallestTextPx = 11;
    static constexpr int LargestTextPx = 16;

    QString cellText(int column, int row) const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    void showExtension(int port);
    void showTrunk(int trunk);
    void setCell(int column, int row, const QString &text);

    Board &m_board;
    Kind m_kind = Extensions;
    QSize m_cellMinimum;
};

// The activity panel rzpnl1: buttons rzbtbtn1..rzbtbtn30 in three columns and
// ten rows, showing the board's captions and pictures as they change.
class ActivityPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityPanel(Board &board, QWidget *parent = nullptr);

    // Three columns fit beside the trunks on a screen 1024 pixels wide; the
    // common captions ("(3.)8005正在接听外线3") fit the button.
    static constexpr int ButtonMinimumWidth = 155;

    QPushButton *button(int k) const;
    // The exchange's captions carry CR where the text breaks; a button shows
    // a line break there.
    static QString displayCaption(const QString &caption);

private:
    void showButton(int k);

    Board &m_board;
    std::array<QPushButton *, Board::ButtonCount> m_buttons {};
};

// The link lamp shp1: a circle, red until the exchange is heard, lime after.
class LinkLamp : public QWidget
{
    Q_OBJECT
public:
    explicit LinkLamp(Board &board, QWidget *parent = nullptr);
    QColor colour() const;
    QSize sizeHint() const override { return { 22, 22 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Board &m_board;
};

} // namespace pbx
