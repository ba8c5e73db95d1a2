#include "monitor/ui/boardviews.h"

#include "monitor/ui/icons.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace pbx {

namespace {

// Paints a status cell in the grid's own colours whether selected or not, so
// no selection colour ever shows; the text stands 2 pixels in from the left
// and top. Only the text of a selected cell changes colour, and a focused
// cell gets a dotted frame. The cells grow with the window; the text grows
// with them, as far as it fits, between the smallest and largest size.
class StatusCellDelegate : public QStyledItemDelegate
{
public:
    StatusCellDelegate(QColor background, QColor text, QColor selectedText, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_background(background)
        , m_text(text)
        , m_selectedText(selectedText)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->fillRect(option.rect, m_background);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected ? m_selectedText : m_text);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFont font = cellFont(option.font, option.rect, text);
        painter->setFont(font);
        painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, shownText(font, option.rect, text));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(m_text, 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    static QFont cellFont(QFont font, const QRect &cell, const QString &text)
    {
        int px = qBound(StatusGrid::SmallestTextPx, cell.height() - 8, StatusGrid::LargestTextPx);
        font.setPixelSize(px);
        // The board's blanks before a number need not fit.
        const QString shown = text.trimmed();
        while (px > StatusGrid::SmallestTextPx && QFontMetrics(font).horizontalAdvance(shown) > cell.width() - 3)
            font.setPixelSize(--px);
        return font;
    }

    // The text as drawn: the board's blanks before a number are dropped when
    // the whole text would not fit, so the number itself is never cut off.
    static QString shownText(const QFont &font, const QRect &cell, const QString &text)
    {
        return QFontMetrics(font).horizontalAdvance(text) > cell.width() - 3 ? text.trimmed() : text;
    }

private:
    QColor m_background, m_text, m_selectedText;
};

const QColor Yellow(255, 255, 0);
const QColor Navy(0, 0, 128);
// 4210688 as the exchange console's colour value ($00BBGGRR): red 0, green 64, blue 64.
const QColor DarkTeal(0, 64, 64);
const QColor Cream(255, 251, 240);

} // namespace

StatusGrid::StatusGrid(Board &board, Kind kind, QWidget *parent)
    : QTableWidget(kind == Extensions ? Board::PortCount / Board::ExtensionColumns : Board::TrunkCells / Board::TrunkColumns,
                   kind == Extensions ? Board::ExtensionColumns : Board::TrunkColumns, parent)
    , m_board(board)
{
    setObjectName(kind == Extensions ? QStringLiteral("RzStringGrid1") : QStringLiteral("RzStringGrid6"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    const QColor background = kind == Extensions ? Navy : DarkTeal;
    const QColor selectedText = kind == Extensions ? QColor(Qt::black) : Yellow;
    setItemDelegate(new StatusCellDelegate(background, Yellow, selectedText, this));
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    setPalette(p);
    // Every cell in sight at any window size from 1024 x 768 up: the cells
    // share out the grid's room, and the grid never gets less than the
    // room of the longest text at the smallest size.
    QFont f = font();
    f.setPixelSize(SmallestTextPx);
    setFont(f);
    const QFontMetrics fm(f);
    const QString widest = kind == Extensions ? QStringLiteral("8888") : QStringLiteral("外线30");
    m_cellMinimum = QSize(fm.horizontalAdvance(widest) + 3, fm.height() + 4);
    m_kind = kind;
    horizontalHeader()->setMinimumSectionSize(m_cellMinimum.width());
    verticalHeader()->setMinimumSectionSize(m_cellMinimum.height());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            setItem(r, c, new QTableWidgetItem);
    // No cell starts selected.
    setCurrentItem(nullptr);

    if (kind == Extensions) {
        for (int port = 1; port <= Board::PortCount; ++port)
            showExtension(port);
        connect(&board, &Board::extensionCellChanged, this, &StatusGrid::showExtension);
    } else {
        for (int trunk = 1; trunk <= Board::TrunkCells; ++trunk)
            showTrunk(trunk);
        connect(&board, &Board::trunkCellChanged, this, &StatusGrid::showTrunk);
    }
}

QSize StatusGrid::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    return QSize(columnCount() * m_cellMinimum.width() + frame, rowCount() * m_cellMinimum.height() + frame);
}

QSize StatusGrid::sizeHint() const
{
    // The extension grid takes the room to spare; the trunks keep beside it
    // no more than their text needs.
    return m_kind == Extensions ? minimumSizeHint() * 3 / 2 : minimumSizeHint();
}

QString StatusGrid::cellText(int column, int row) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void StatusGrid::showExtension(int port)
{
    int column = 0, row = 0;
    if (Board::portCell(port, &column, &row))
        setCell(column, row, m_board.extensionCell(port));
}

void StatusGrid::showTrunk(int trunk)
{
    int column = 0, row = 0;
    if (Board::trunkCellPosition(trunk, &column, &row))
        setCell(column, row, m_board.trunkCell(trunk));
}

void StatusGrid::setCell(int column, int row, const QString &text)
{
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
}

ActivityPanel::ActivityPanel(Board &board, QWidget *parent)
    : QWidget(parent)
    , m_board(board)
{
    setObjectName(QStringLiteral("rzpnl1"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    for (int k = 1; k <= Board::ButtonCount; ++k) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("rzbtbtn%1").arg(k));
        b->setMinimumSize(ButtonMinimumWidth, 31);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(20, 20));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: blue; font-size: 12px;"
                                        " text-align: left; padding-left: 4px; border: 1px solid #c8c0a8; }")
                             .arg(Cream.name()));
        grid->addWidget(b, (k - 1) / 3, (k - 1) % 3);
        m_buttons[k - 1] = b;
        showButton(k);
    }
    connect(&board, &Board::buttonChanged, this, &ActivityPanel::showButton);
}

QPushButton *ActivityPanel::button(int k) const
{
    return k >= 1 && k <= Board::ButtonCount ? m_buttons[k - 1] : nullptr;
}

QString ActivityPanel::displayCaption(const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void ActivityPanel::showButton(int k)
{
    QPushButton *b = button(k);
    if (!b)
        return;
    b->setText(displayCaption(m_board.buttonCaption(k)));
    b->setIcon(activityIcon(m_board.buttonPicture(k)));
}

LinkLamp::LinkLamp(Board &board, QWidget *parent)
    : QWidget(parent)
    , m_board(board)
{
    setObjectName(QStringLiteral("shp1"));
    setFixedSize(sizeHint());
    connect(&board, &Board::lampChanged, this, qOverload<>(&QWidget::update));
}

QColor LinkLamp::colour() const
{
    return m_board.lamp() == LampColor::Lime ? QColor(0, 255, 0) : QColor(255, 0, 0);
}

void LinkLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour());
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

} // namespace pbx
