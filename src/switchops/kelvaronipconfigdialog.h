#pragma once

#include <QDialog>
#include <QString>

class KelvaronSettings;
class QLineEdit;
class QPushButton;
class SSHHelper;

// Changes the board's management address: uploads a script that installs a
// netplan file for the new address and reboots, and stores the new address
// as the switch IP once the script has printed its success marker. Also
// tests the connection to the current address. Modal; every SSH call blocks
// the GUI thread for at most its time-out. Every failure ends in a message
// box and leaves the settings unchanged.
class KelvaronIPConfigDialog : public QDialog
{
    Q_OBJECT
public:
    static const char IPV4_PATTERN[];
    static constexpr int TestTimeoutMs = 3000;
    static constexpr int ApplyConnectTimeoutMs = 5000;
    static constexpr int MarkerWaitMs = 3000;
    // After the marker: the script's pause and its reboot.
    static constexpr int ScriptEndWaitMs = 10000;

    explicit KelvaronIPConfigDialog(QWidget *parent = nullptr);
    ~KelvaronIPConfigDialog() override;

    QLineEdit *currentEdit() const { return currentIpEdit; }
    QLineEdit *newEdit() const { return newIpEdit; }

signals:
    void sigSwitchIPChanged(const QString &rawIP, const QString &newIP);

public slots:
    // Refused while an apply runs: the dialog stays until its end is shown.
    void reject() override;
    void onApplyNetworkConfigClicked();
    void onTestConnectionClicked();

private:
    void buildLayout();
    // The one place this dialog opens its SSH session.
    bool connectSession(const QString &address, int timeoutMs);
    bool applyNewAddress(const QString &newAddress);
    // True when the marker arrived within MarkerWaitMs.
    bool waitForMarker();
    // Keeps the session until the script has ended or the board has dropped
    // it (its reboot), at most ScriptEndWaitMs.
    void waitForScriptEnd();
    void setButtonsEnabled(bool enabled);

    QLineEdit *currentIpEdit = nullptr;
    QLineEdit *newIpEdit = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *testButton = nullptr;
    QPushButton *closeButton = nullptr;
    SSHHelper *ssh = nullptr;
    KelvaronSettings *settings = nullptr;
    bool overrideCursorSet = false;
    bool applying = false;
};
