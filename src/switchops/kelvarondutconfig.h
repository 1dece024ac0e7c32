#pragma once

#include "switchconfig.h"

#include <QString>
#include <QWidget>

#include <atomic>

class CommonProgressDialog;
class KelvaronSettings;
class SSHHelper;

// Runs one switch workflow for a test-bench tab: configure the board's DUT
// network, install it as autostart, or read the board's copy back. The tab
// creates one per click with itself as parent and destroys it afterwards.
//
// Every workflow runs on the GUI thread and blocks it during each SSH call;
// the progress dialog processes pending events whenever it is updated, which
// is how its Cancel and Close buttons reach the cancel flag. The flag is
// looked at between steps only: a transfer or command that has started runs
// to its end or its time-out.
class KelvaronDUTConfig : public QWidget
{
    Q_OBJECT
public:
    explicit KelvaronDUTConfig(QWidget *parent = nullptr);
    // Sets the cancel flag and closes the progress dialog at once.
    ~KelvaronDUTConfig() override;

    // Rebuilds the board's DUT network from config. True when the whole
    // workflow ran, including the host ARP step whatever its outcome.
    // Failures are shown (red line and a "配置失败" box) and leave the board
    // as far as it got; nothing is rolled back.
    bool configureNetwork(const SwitchConfig &config);
    // Makes the board run the uploaded setup script at every boot.
    bool installAutostart(const SwitchConfig &config);
    // Replaces config with the board's copy; config is untouched on failure.
    bool syncConfigFromSwitch(SwitchConfig &config);

    bool connectSwitch(const SwitchConfig &config);
    // Runs command on the board. On exit status 0 shows message at value
    // (when both are given); otherwise logs, and for a critical step reports
    // the failure. False at once, silently, when cancelled.
    bool runRemoteStep(const QString &command, const QString &message, int value, bool isCritical,
                       int timeoutMs = 30000);
    bool executeSetupScript();
    // Red dialog line, critical box, SSH connection closed.
    void reportFailure(const QString &message);

    CommonProgressDialog *dialog() const { return progressDialog; }

signals:
    // value -1 leaves the progress bar as it is.
    void sigShowProcess(const QString &text, int value, bool isError = false);

public slots:
    void onProgressDialogCanceled();
    void onProgressDialogClosed();

private:
    bool runConfigureSteps(const SwitchConfig &config);
    bool runAutostartSteps(const SwitchConfig &config);
    bool runSyncSteps(SwitchConfig &config);
    // Ends a workflow that noticed the cancel flag: disconnect, false.
    bool stopCancelled();

    KelvaronSettings *settings;
    SSHHelper *ssh;
    CommonProgressDialog *progressDialog;
    std::atomic<bool> cancelRequested{false};
    const QString remoteConfigPath;
    const QString remoteScriptPath;
};
