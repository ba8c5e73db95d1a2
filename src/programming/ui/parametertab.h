#pragma once

#include <QWidget>

class QAbstractItemModel;
class QComboBox;
class QPushButton;
class QTableView;

namespace pbx {

struct ParameterSettings;

// One tab of the parameter window. Each tab is its own class in its own file;
// the frame hands it the settings when the window shows and tells it when it
// becomes the active tab.
class ParameterTab : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void loadSettings(const ParameterSettings&) { }
    virtual void activated() { }
};

// Widget helpers the tabs share.
QComboBox* namedCombo(const QString& objectName, const QStringList& items, bool editable, QWidget* parent);
QTableView* namedGrid(const QString& objectName, QAbstractItemModel* model, QWidget* parent);
QPushButton* namedButton(const QString& objectName, const QString& caption, QWidget* parent);
// The numbers from..to as texts, for drop-down lists.
QStringList numberRange(int from, int to);

} // namespace pbx
