#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;
class KelvaronSettings;

// The system settings dialog: console row cap, autostart after configuring,
// IRQ binding. Stores into KelvaronSettings only on OK.
class KelvaronConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KelvaronConfigDialog(QWidget *parent = nullptr);

private slots:
    // Stores all three values and closes as accepted; when the settings file
    // cannot be written it says so and stays open.
    void onOkClicked();
    void onCancelClicked();
    // Puts the factory values into the controls; nothing is stored yet.
    void onRestoreDefaultsClicked();

private:
    KelvaronSettings *settings;
    QSpinBox *logMaxRowSpin;
    QCheckBox *autoStartCheck;
    QCheckBox *irqBindingCheck;
};
