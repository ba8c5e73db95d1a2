/*
 * Looks up, edits and lists customer cards, with the phone number as the key. Each change of the
 * phone field runs a lookup: a hit passes through fill() into the widgets, and a miss clears a
 * card that an earlier lookup had put there. card() goes the other way and gathers the widgets
 * into a Customer for save() and modify(). The grid is independent of the card: it is empty until
 * refresh() first runs, and after that it follows customer changes reported by the ChangeNotifier.
 */
#include "billing/windows/frmmasterform.h"

#include "billing/billformat.h"
#include "billing/windows/customerrecords.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/ui/recordgrid.h"
#include "db/changenotifier.h"
#include "db/database.h"
#include "export/ui/exportgrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

namespace {

// Starting texts of a blank card. The constructor and clearCard() share them, so a cleared card
// looks like a newly opened one.
const QString kFaxInitial = QStringLiteral("０"); // full-width zero
const QString kMemberNoInitial = QStringLiteral("0");
const QString kHomeInitial = QStringLiteral("0");
// A date field cannot be empty, so this date means "none". It is the field's minimum as well,
// which makes it show blank, and card() leaves the birthday empty when it finds it.
const QDate kNoBirthday(1900, 1, 1);

QLineEdit *field(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QPushButton *toolButton(QWidget *parent, QLayout *layout, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default, so Enter in a text field would press one of
    // them. With this off, Enter in the phone or name field does not set off a save or a delete.
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

} // namespace

TfrmMasterForm::TfrmMasterForm(const QString &phone, QWidget *parent)
    : QDialog(parent)
    , m_model(new QSqlQueryModel(this))
{
    setObjectName(QStringLiteral("frmMasterForm"));
    setWindowTitle(QStringLiteral("会员模块"));

    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    auto *btnSave = toolButton(this, tools, QStringLiteral("保存"), "btnSave");
    auto *btnModify = toolButton(this, tools, QStringLiteral("修改"), "btnModify");
    auto *btnDelete = toolButton(this, tools, QStringLiteral("删除"), "btnDelete");
    auto *btnRefresh = toolButton(this, tools, QStringLiteral("刷新"), "btnRefresh");
    auto *btnExport = toolButton(this, tools, QStringLiteral("导出"), "btnExport");
    auto *btnExit = toolButton(this, tools, QStringLiteral("退出"), "btnExit");
    tools->addStretch();
    layout->addLayout(tools);

    m_name = field(this, "edtPName");
    m_sex = new QComboBox(this);
    m_sex->setObjectName(QStringLiteral("cbbSex"));
    m_sex->addItems({ QStringLiteral("男"), QStringLiteral("女") });
    m_company = field(this, "edtWorkUnit");
    m_address = field(this, "edtAddress");
    m_fax = field(this, "edtSelfID", kFaxInitial);
    m_phone = field(this, "edtTelNO");
    m_home = field(this, "edtDiscountRate", kHomeInitial);
    // The validator limits typing only. setText() bypasses it, so fill() can still show a stored
    // text that is not a number.
    m_home->setValidator(new QDoubleValidator(m_home));
    m_memo = field(this, "edtMemo");
    m_memberNo = field(this, "edtPNO", kMemberNoInitial);
    m_likes = field(this, "edtSomethingLove");
    m_birthday = new QDateEdit(Clock::now().date(), this);
    m_birthday->setObjectName(QStringLiteral("edte"));
    m_birthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_birthday->setCalendarPopup(true);
    // The earliest date stands for "no birthday": it shows blank.
    m_birthday->setMinimumDate(kNoBirthday);
    // Has to be a space: Qt takes an empty text to mean that there is no special value and would
    // show 1900-01-01.
    m_birthday->setSpecialValueText(QStringLiteral(" "));
    m_dislikes = field(this, "edtSomethingHate");
    m_memberType = new QComboBox(this);
    m_memberType->setObjectName(QStringLiteral("cbbItemType"));
    m_memberType->addItem(QStringLiteral("贵宾"));

    auto *cards = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name);
    auto *btnFind = toolButton(this, nameRow, QStringLiteral("查询"), "btnFind");
    left->addRow(QStringLiteral("会员姓名"), nameRow);
    left->addRow(QStringLiteral("会员编号"), m_memberNo);
    left->addRow(QStringLiteral("性    别"), m_sex);
    left->addRow(QStringLiteral("出生日期"), m_birthday);
    left->addRow(QStringLiteral("会员性质"), m_memberType);
    left->addRow(QStringLiteral("联系电话"), m_phone);
    auto *right = new QFormLayout;
    right->addRow(QStringLiteral("工作单位"), m_company);
    right->addRow(QStringLiteral("联系地址"), m_address);
    right->addRow(QStringLiteral("传真"), m_fax);
    right->addRow(QStringLiteral("家庭"), m_home);
    right->addRow(QStringLiteral("喜    好"), m_likes);
    right->addRow(QStringLiteral("忌    讳"), m_dislikes);
    right->addRow(QStringLiteral("备    注"), m_memo);
    cards->addLayout(left);
    cards->addLayout(right);
    layout->addLayout(cards);

    m_grid = setUpRecordGrid(new QTableView(this), QStringLiteral("cxGrid1DBTableView1"), m_model);
    layout->addWidget(m_grid, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(m_count);

    // Connected before the phone is set at the end of the constructor, because that setText() is
    // what triggers the first lookup. An empty phone changes nothing in the field, so no lookup
    // runs and the initial values stay.
    connect(m_phone, &QLineEdit::textChanged, this, &TfrmMasterForm::phoneChanged);
    connect(btnFind, &QPushButton::clicked, this, &TfrmMasterForm::findByName);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMasterForm::save);
    connect(btnModify, &QPushButton::clicked, this, &TfrmMasterForm::modify);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmMasterForm::remove);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmMasterForm::refresh);
    connect(btnExport, &QPushButton::clicked, this, &TfrmMasterForm::exportGrid);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(&ChangeNotifier::shared(), &ChangeNotifier::changed, this,
            [this](ChangeNotifier::Changes what) { otherDeskChanged(int(what)); });

    // The last caller's number brings up that caller's card at once.
    m_phone->setText(phone);
}

// Shows a found customer, from either the phone or the name lookup. card() reads the same widgets
// back, so a field added to one of the two has to be added to the other, or modify() would store
// it empty.
void TfrmMasterForm::fill(const Customer &c)
{
    // The phone field is the key being typed; it is filled only when the
    // card came from a name search, so a lookup never rewrites it mid-typing.
    if (m_phone->text() != c.phone) {
        // Without the blocker this setText() would call phoneChanged() and start a second lookup
        // in the middle of filling the card.
        const QSignalBlocker block(m_phone);
        m_phone->setText(c.phone);
    }
    m_name->setText(c.name);
    m_likes->setText(c.likes);
    m_memo->setText(c.memo);
    m_address->setText(c.address);
    m_home->setText(c.home);
    m_company->setText(c.company);
    m_fax->setText(c.fax);
    m_dislikes->setText(c.dislikes);
    m_memberNo->setText(c.memberNo);
    // Sex and birthday are shown like the rest, so that 修改 stores them as
    // they were. A sex other than the two choices shows blank, and so does a
    // birthday that is empty or no date; either is then stored empty.
    m_sex->setCurrentIndex(m_sex->findText(c.sex));
    // Surrounding spaces are tolerated, but the form has to match: "1980-05-03" is shown, while
    // "1980-5-3" is no valid date here and leaves the field blank.
    const QDate birthday = QDate::fromString(c.birthday.trimmed(), QStringLiteral("yyyy-MM-dd"));
    m_birthday->setDate(birthday.isValid() ? birthday : m_birthday->minimumDate());
    // Marks the card as coming from a lookup, so that a phone number matching nobody clears it.
    m_showsLookup = true;
}

// Leaves the phone field alone, because this runs while the user is typing a number into it.
void TfrmMasterForm::clearCard()
{
    m_name->clear();
    m_likes->clear();
    m_memo->clear();
    m_address->clear();
    m_home->setText(kHomeInitial);
    m_company->clear();
    m_fax->setText(kFaxInitial);
    m_dislikes->clear();
    m_memberNo->setText(kMemberNoInitial);
    m_sex->setCurrentIndex(0);
    m_birthday->setDate(Clock::now().date());
    m_showsLookup = false;
}

// Runs on every keystroke. If 12345 is stored, typing it fills the card, and a further 6 finds
// nobody and clears it. From then on m_showsLookup is false, so details typed for a new customer
// survive while the rest of the number is entered.
void TfrmMasterForm::phoneChanged(const QString &phone)
{
    if (const auto c = CustomerRecords::findByPhone(phone))
        fill(*c);
    else if (m_showsLookup)
        clearCard();
}

// A hit replaces the whole card, the phone number included; a miss leaves everything as it is,
// without a message.
void TfrmMasterForm::findByName()
{
    if (const auto c = CustomerRecords::findByName(m_name->text()))
        fill(*c);
}

// The counterpart of fill(). The birthday is written in the same yyyy-MM-dd form that fill()
// parses, and it stays empty for the date that stands for none.
Customer TfrmMasterForm::card() const
{
    Customer c;
    c.name = m_name->text();
    c.sex = m_sex->currentText();
    c.company = m_company->text().trimmed();
    c.address = m_address->text();
    c.fax = m_fax->text();
    c.phone = m_phone->text();
    c.home = m_home->text();
    c.memo = m_memo->text();
    c.memberNo = m_memberNo->text();
    c.likes = m_likes->text();
    if (m_birthday->date() != kNoBirthday)
        c.birthday = m_birthday->date().toString(QStringLiteral("yyyy-MM-dd"));
    c.dislikes = m_dislikes->text();
    return c;
}

// The phone number is the key of a card, so without one nothing is stored and no message appears.
// After a failure the fields keep their contents for another attempt.
void TfrmMasterForm::save()
{
    if (m_phone->text().isEmpty())
        return;
    if (!CustomerRecords::save(card(), Clock::now().date())) {
        MsgError(QStringLiteral("存入失败"));
        return;
    }
    MsgInfo(QStringLiteral("存入成功"));
    m_memberNo->clear();
}

void TfrmMasterForm::modify()
{
    if (m_phone->text().isEmpty())
        return;
    // An empty member number is made from the time of day, so 14:05:09 gives 140509. This has to
    // happen before card() reads the field. A number already there is kept, the initial 0
    // included.
    if (m_memberNo->text().isEmpty())
        m_memberNo->setText(Clock::now().toString(QStringLiteral("HHmmss")));
    if (!CustomerRecords::replace(card(), Clock::now().date())) {
        MsgError(QStringLiteral("存入失败"));
        return;
    }
    MsgInfo(QStringLiteral("存入成功"));
    m_memberNo->clear();
}

void TfrmMasterForm::remove()
{
    // Read once before the question, so that the number deleted is the one the user was asked
    // about.
    const QString phone = m_phone->text();
    if (MsgYesNo(QStringLiteral("确定删除") + phone + QStringLiteral("电话的信息吗,确定?"), QStringLiteral("取消"))
        != MsgResult::Yes)
        return;
    if (!CustomerRecords::remove(phone)) {
        MsgError(QStringLiteral("删除失败"));
        return;
    }
    MsgInfo(QStringLiteral("删除成功"));
}

void TfrmMasterForm::otherDeskChanged(int what)
{
    // Until the list has been loaded once there is nothing to bring up to date, so a dialog opened
    // just to see a caller's card does not load all customers.
    if ((what & ChangeNotifier::Customers) && m_listed)
        refresh();
}

// Loads the list anew and, by setting m_listed, turns on the automatic reloads of
// otherDeskChanged().
void TfrmMasterForm::refresh()
{
    m_listed = true;
    QSqlQuery q(Database::shared().connection());
    runQuery(q, CustomerRecords::listSql());
    m_model->setQuery(std::move(q));
    // The titles are assigned by position, so their order has to match the columns selected by
    // CustomerRecords::listSql().
    const QStringList titles = { QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("电话"),
                                 QStringLiteral("传真"), QStringLiteral("喜好"), QStringLiteral("单位"),
                                 QStringLiteral("地址"), QStringLiteral("备注") };
    for (int c = 0; c < titles.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, titles.at(c));
    // Counted by a statement of its own, because QSqlQueryModel fetches rows in portions when the
    // driver cannot report the size of a result, and its rowCount() could then be too low.
    const QVariant n = Database::shared().scalar(QStringLiteral("SELECT count(*) FROM info"));
    m_count->setText(recordCountText(n.toLongLong()));
}

void TfrmMasterForm::exportGrid()
{
    ExportGridToExcel(m_grid);
}

} // namespace pbx
