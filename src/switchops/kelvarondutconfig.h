#pragma once

#include "switchconfig.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>

class CommonProgressDialog;
class KelvaronSettings;
class SSHHelper;

// Runs one switch workflow for a test-bench tab: configure the board's DUT
// network, install it as autostart, or read the board's copy back. The tab
// creates one per click with itself as parent and destroys it afterwards.
//
// Every workflow runs on the GUI thread and blocks it during each short SSH
// call; the progress dialog processes pending events whenever it is updated,
// which is how its Cancel and Close buttons reach the cancel flag. The flag
// is looked at after every step. The one long step, the setup script, runs
// while the event loop turns: a cancel ends it on the board at once. A run
// cancelled once the script has started tells the user, in a box, which
// steps were done and which were left out.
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

    // connectToBoard: a changed host key is put to the user (boardconnect.h).
    bool connectSwitch(const SwitchConfig &config);
    // Runs command on the board. On exit status 0 shows message at value
    // (when both are given); otherwise logs, and for a critical step reports
    // the failure. False at once, silently, when cancelled.
    bool runRemoteStep(const QString &command, const QString &message, int value, bool isCritical,
                       int timeoutMs = 30000);
    // chmod, then the script with its output streamed into the dialog.
    // False on failure (reported) and on cancel (not reported here).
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

protected:
    // What runs the uploaded script on the board. Tests put a slow command
    // here to act while it runs.
    virtual QString setupScriptCommand() const;

private:
    // How far a cancelled configure run got on the board.
    enum ConfigureStage { ScriptAborted, ScriptDone, HostArpDone };

    bool runConfigureSteps(const SwitchConfig &config);
    bool runAutostartSteps(const SwitchConfig &config);
    bool runSyncSteps(SwitchConfig &config);
    // Ends a workflow that noticed the cancel flag: disconnect, false.
    bool stopCancelled();
    // Ends a run cancelled once the board's network was touched: disconnect,
    // a warning line and box naming the steps done and left out, false.
    bool stopCancelledDuring(const QString &headline, ConfigureStage reached);
    void reportCancelled(const QString &headline, const QStringList &done, const QStringList &notDone);
    bool stopAutostartCancelled(const QStringList &done);
    // The user would not trust the board's new host key: a red line, no box.
    void reportHostKeyDeclined(const QString &ip);
    QString hostArpWarning() const;
    // text, plus a note when the host ARP entries could not be verified.
    QString withHostArpNote(const QString &text) const;

    KelvaronSettings *settings;
    SSHHelper *ssh;
    CommonProgressDialog *progressDialog;
    std::atomic<bool> cancelRequested{false};
    // Set by the last configure run; autostart shows the warning again, as
    // its own start clears the dialog.
    bool hostArpFailed = false;
    bool scriptAborted = false;
    // Set by connectSwitch when the user would not trust a changed host key.
    bool hostKeyDeclined = false;
    const QString remoteConfigPath;
    const QString remoteScriptPath;
};
