#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The log options: level, file or console, file size and count, file path.
// OK writes them into Common::ConfigManager, saves its file (atomically) and
// restarts the running log with them at once. Cancel writes nothing.
// GUI thread only.
class DebugLogDialog : public QDialog
{
    Q_OBJECT
public:
    DebugLogDialog(const QString &softwareName, const QString &version, QWidget *parent = nullptr);

public slots:
    void onLogToFileToggled(bool checked);
    void onBrowseClicked();
    void onOkClicked();
    void onCancelClicked();

private:
    // False, after a box saying why, when the file could not be saved or the
    // log could not be restarted; the values stay in the manager.
    bool applyLogSettings();

    QString softwareName;
    QString version;
    QComboBox *levelCombo = nullptr;
    QCheckBox *logToFileCheck = nullptr;
    QSpinBox *fileSizeSpin = nullptr;
    QSpinBox *fileCountSpin = nullptr;
    QLineEdit *pathEdit = nullptr;
    QGroupBox *fileGroup = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
};
