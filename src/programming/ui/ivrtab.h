#pragma once

#include "programming/ui/parametertab.h"

#include <functional>

class QAbstractItemModel;
class QPushButton;
class QTableView;

namespace pbx {

class IvrOperations;
class PromptRecording;
class TfrmPrograss;
class VoicePlayer;

// Tab IVR语音导航: the IVR digit map grid (qry6, a double-click on slot 1..8
// sets an extension), the navigation mode, and the voice prompt player with
// the recording into the exchange.
class IvrTab : public ParameterTab {
    Q_OBJECT
public:
    IvrTab(QAbstractItemModel* digitMap, IvrOperations& operations, VoicePlayer& player,
        PromptRecording& recording, QWidget* parent = nullptr);
    ~IvrTab() override;
    void loadSettings(const ParameterSettings& settings) override;

    // "Mp31" with the file the dialog gave (empty: cancelled, the loaded
    // prompt stays).
    void chooseFile(const QString& file);
    // The file dialog; tests replace it.
    std::function<QString()> askFile;

private:
    // The digit map's field under a grid column ("shuzi", "fj1".."fj8"),
    // lower case; the column of a field (-1: none); the slot 1..8 of a column
    // (0: not a slot).
    QString fieldOfColumn(int column) const;
    int columnOfField(const QString& field) const;
    int slotOfColumn(int column) const;
    void recordingStarted(int steps);
    void recordingFinished();

    QAbstractItemModel* m_map;
    IvrOperations& m_ops;
    VoicePlayer& m_player;
    PromptRecording& m_recording;
    QPushButton* m_fileButton = nullptr;
    QList<QPushButton*> m_recordButtons;
    TfrmPrograss* m_progress = nullptr;
};

} // namespace pbx
