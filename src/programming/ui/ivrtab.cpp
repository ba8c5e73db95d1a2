/*
 * Builds the voice navigation tab: a grid that maps digit keys to extension slots, the navigation
 * mode, a player for prompt files and the recording of three prompts. Changes to the map and the
 * mode go to IvrOperations, playback to VoicePlayer and recording to PromptRecording. Grid columns
 * are identified by the field names of the SQL query, so a double-click is translated into a digit
 * and a slot before anything is called. While a recording runs, its signals drive a progress
 * window and keep the record buttons disabled.
 */
#include "programming/ui/ivrtab.h"

#include "core/ui/frmprograss.h"
#include "programming/ivroperations.h"
#include "programming/parametersettings.h"
#include "programming/voiceplayer.h"
#include "core/messages.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace pbx {

IvrTab::IvrTab(QAbstractItemModel* digitMap, IvrOperations& operations, VoicePlayer& player,
    PromptRecording& recording, QWidget* parent)
    : ParameterTab(parent)
    , m_map(digitMap)
    , m_ops(operations)
    , m_player(player)
    , m_recording(recording)
{
    setObjectName(QStringLiteral("TabSheet4"));
    // The file dialog sits behind a replaceable function, so a file can be supplied without
    // opening it. The button handler treats an unset function like a cancelled dialog.
    askFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Mp3 文件(*.mp3);;Wav 文件(*.wav)"));
    };

    auto* grid = namedGrid(QStringLiteral("cxGridDBTableView6"), digitMap, this);
    // The eight slots share the width alike rather than the last one taking it all.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The slot is the clicked column's field (fj1..fj8), never its position.
        const int slot = slotOfColumn(index.column());
        // The digit is read from the shuzi field of the clicked row. For example, a double-click
        // on column fj3 in the row whose shuzi is 5 calls setDigitExtension(5, 3). Columns that
        // are not slots, or a query without shuzi, do nothing.
        const int digitColumn = columnOfField(QStringLiteral("shuzi"));
        if (slot < 1 || digitColumn < 0)
            return;
        const int digit = m_map->index(index.row(), digitColumn).data().toString().trimmed().toInt();
        m_ops.setDigitExtension(digit, slot);
    });

    // Navigation.
    auto* nav = new QGroupBox(QStringLiteral("语音导航"), this);
    auto* mode = namedCombo(QStringLiteral("cbb4"),
        { QStringLiteral("同时响铃"), QStringLiteral("排队响铃"), QStringLiteral("关闭") }, true, nav);
    auto* setMode = namedButton(QStringLiteral("btnSetMode"), QStringLiteral("设定"), nav);
    connect(
        setMode, &QPushButton::clicked, this, [this, mode] { m_ops.setNavigationMode(mode->currentText()); });
    QStringList digits;
    for (int i = 1; i <= 9; ++i)
        digits << QString::number(i);
    auto* digit = namedCombo(QStringLiteral("RzComboBox6"), digits, false, nav);
    // Selects digit 1 from the start; with no selection the text would be empty and toInt() would
    // pass 0 to clearDigit.
    digit->setCurrentIndex(0);
    auto* clear = namedButton(QStringLiteral("btnClearDigit"), QStringLiteral(" 清除"), nav);
    connect(clear, &QPushButton::clicked, this,
        [this, digit] { m_ops.clearDigit(digit->currentText().toInt()); });
    auto* navGrid = new QGridLayout(nav);
    navGrid->addWidget(new QLabel(QStringLiteral("导航模式"), nav), 0, 0);
    navGrid->addWidget(mode, 0, 1);
    navGrid->addWidget(setMode, 0, 2);
    navGrid->addWidget(new QLabel(QStringLiteral("数字键"), nav), 1, 0);
    navGrid->addWidget(digit, 1, 1);
    navGrid->addWidget(clear, 1, 2);

    // Player.
    auto* playerBox = new QGroupBox(this);
    auto* label = new QLabel(QStringLiteral("播 放 器"), playerBox);
    label->setObjectName(QStringLiteral("RzLabel46"));
    // A player that could not be set up shows its error in place of the caption, before any button
    // is pressed.
    if (!m_player.initError().isEmpty())
        label->setText(m_player.initError());
    m_fileButton = namedButton(QStringLiteral("btnMp31"), QStringLiteral("Mp31"), playerBox);
    connect(
        m_fileButton, &QPushButton::clicked, this, [this] { chooseFile(askFile ? askFile() : QString()); });
    // A failure can arrive by this signal as well as by the return value of open() in
    // chooseFile(); both put the same text on the button.
    connect(&m_player, &VoicePlayer::openFailed, this,
        [this] { m_fileButton->setText(QStringLiteral("打开失败")); });
    auto* play = namedButton(QStringLiteral("btnPlay"), QStringLiteral("播放"), playerBox);
    auto* pause = namedButton(QStringLiteral("btnPause"), QStringLiteral("暂停"), playerBox);
    auto* stop = namedButton(QStringLiteral("btnStop"), QStringLiteral("停止"), playerBox);
    // Without a sound output the button would do nothing at all: say why.
    connect(play, &QPushButton::clicked, this, [this, label] {
        if (!m_player.hasAudioOutput()) {
            label->setText(MediaVoicePlayer::NoOutputText);
            MsgWarning(MediaVoicePlayer::NoOutputText);
            return;
        }
        m_player.play();
    });
    connect(pause, &QPushButton::clicked, this, [this] { m_player.pause(); });
    connect(stop, &QPushButton::clicked, this, [this] { m_player.stop(); });
    auto* pGrid = new QGridLayout(playerBox);
    pGrid->addWidget(label, 0, 0, 1, 3);
    pGrid->addWidget(m_fileButton, 1, 0, 1, 3);
    pGrid->addWidget(play, 2, 0);
    pGrid->addWidget(pause, 2, 1);
    pGrid->addWidget(stop, 2, 2);
    for (int prompt = 1; prompt <= 3; ++prompt) {
        auto* record = namedButton(
            QStringLiteral("btnRecord%1").arg(prompt), QStringLiteral("录入%1").arg(prompt), playerBox);
        // The prompt number is captured by value, so each button keeps its own: the second one
        // starts prompt 2 and sits in column 1.
        connect(record, &QPushButton::clicked, this, [this, prompt] { m_recording.start(prompt); });
        // Collected so that the recording handlers can disable and enable all three together.
        m_recordButtons << record;
        pGrid->addWidget(record, 3, prompt - 1);
    }
    auto* restore = namedButton(QStringLiteral("btnRestorePrompts"), QStringLiteral("恢复系统语音"), playerBox);
    connect(restore, &QPushButton::clicked, this, [this] { m_ops.restorePrompts(); });
    pGrid->addWidget(restore, 4, 0, 1, 3);
    pGrid->addWidget(namedButton(QStringLiteral("btnUpload"), QStringLiteral("语音导传"), playerBox), 5, 0, 1, 3);
    auto* note = new QLabel(QStringLiteral("注意:录制完结,请把交换\n机语音口的耳机线拨下"), playerBox);
    note->setStyleSheet(QStringLiteral("color: red"));
    pGrid->addWidget(note, 6, 0, 1, 3);
    connect(&m_recording, &PromptRecording::started, this, &IvrTab::recordingStarted);
    // The window exists only between started and finished, so the pointer is tested before each
    // step.
    connect(&m_recording, &PromptRecording::advanced, this, [this] {
        if (m_progress)
            m_progress->step();
    });
    connect(&m_recording, &PromptRecording::finished, this, &IvrTab::recordingFinished);

    auto* side = new QVBoxLayout;
    side->addWidget(nav);
    side->addWidget(playerBox);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grid, 3);
    layout->addLayout(side, 1);
}

// Gives the field name behind a column, in lower case so that comparisons do not depend on how the
// database spells it. A model that is not a SQL query model gives an empty name, which leaves
// double-clicks without effect.
QString IvrTab::fieldOfColumn(int column) const
{
    if (const auto* query = qobject_cast<const QSqlQueryModel*>(m_map))
        return query->record().fieldName(column).toLower();
    return QString();
}

// The name must be passed in lower case, since it is compared with the lowered field names.
// Returns the first match, or -1 if the query has no such field.
int IvrTab::columnOfField(const QString& field) const
{
    for (int c = 0; c < m_map->columnCount(); ++c)
        if (fieldOfColumn(c) == field)
            return c;
    return -1;
}

// Takes the slot number from the field name, so the query may order its columns freely. "fj3"
// gives 3, while "fj9", "fjx" and names without the prefix give 0, which callers read as no slot.
int IvrTab::slotOfColumn(int column) const
{
    const QString field = fieldOfColumn(column);
    if (!field.startsWith(QLatin1String("fj")))
        return 0;
    bool ok = false;
    const int slot = field.mid(2).toInt(&ok);
    return ok && slot >= 1 && slot <= 8 ? slot : 0;
}

IvrTab::~IvrTab()
{
    // The window has no parent, so nothing else would delete it if the tab is destroyed during a
    // recording.
    delete m_progress;
}

// Only the combo box is changed. The mode is sent by the button beside it, so loading the settings
// sends nothing.
void IvrTab::loadSettings(const ParameterSettings& s)
{
    findChild<QComboBox*>(QStringLiteral("cbb4"))->setCurrentText(s.ivrMode);
}

void IvrTab::chooseFile(const QString& file)
{
    // A cancelled dialog keeps the prompt that is loaded.
    if (file.isEmpty())
        return;
    // On success the button shows the bare file name without its folder; playback still waits for
    // the play button.
    if (m_player.open(file))
        m_fileButton->setText(QFileInfo(file).fileName());
    else
        m_fileButton->setText(QStringLiteral("打开失败"));
}

// Disables the record buttons so that no second prompt can be started from here, then opens a new
// progress window with one step for each expected advance.
void IvrTab::recordingStarted(int steps)
{
    for (QPushButton* b : m_recordButtons)
        b->setEnabled(false);
    // Removes a window left from a start that was not followed by finished; on a null pointer this
    // does nothing.
    delete m_progress;
    m_progress = new TfrmPrograss;
    m_progress->setObjectName(QStringLiteral("frmPrograssRecording"));
    m_progress->setTotal(steps);
    m_progress->show();
}

void IvrTab::recordingFinished()
{
    delete m_progress;
    // Must be cleared after the delete, because the advanced handler, the next start and the
    // destructor all use this pointer again.
    m_progress = nullptr;
    for (QPushButton* b : m_recordButtons)
        b->setEnabled(true);
}

} // namespace pbx
