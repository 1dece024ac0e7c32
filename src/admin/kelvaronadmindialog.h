#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class KelvaronSettings;
class QAction;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTextEdit;
class SSHHelper;

// A free-form SSH console for administrators: connects to any
// "user@host:port", uploads a file or a folder tree, runs one command at a
// time with live output, keeps the last ten commands and saves or loads its
// settings as a JSON profile. Commands go to the board as typed. Modal;
// connecting and uploads block the GUI thread (wait cursor). Failures are a
// message box or an output line; none closes the dialog.
class KelvaronAdminDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KelvaronAdminDialog(QWidget *parent = nullptr);
    ~KelvaronAdminDialog() override;

    const QStringList &recentCommandList() const { return recentCommands; }

public slots:
    void onConnectClicked();
    void onDisconnectClicked();
    void onBrowseFileClicked();
    void onBrowseFolderClicked();
    void onUploadClicked();
    void onExecuteCommandClicked();
    void onStopCommandClicked();
    void onCommandOutputReceived(const QString &output);
    void onCommandErrorReceived(const QString &error);
    void onCommandFinished(int exitCode);
    void onFileTransferProgress(int bytesSent, int totalBytes);
    void onExportConfigClicked();
    void onImportConfigClicked();
    void onRecentCommandTriggered(QAction *action);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class State { Disconnected, Connected };

    void buildLayout();
    QGroupBox *buildConnectionGroup();
    QGroupBox *buildUploadGroup();
    QGroupBox *buildCommandGroup();
    void connectSignals();
    // The one place this console opens its SSH session.
    bool connectSession(const QString &password);
    void enterState(State state);
    void rebuildRecentMenu();
    void appendLine(const QString &text);
    void appendStream(const QString &text);
    void choseLocalPath(const QString &path);

    bool uploadFolder(const QString &localFolder, const QString &remoteFolder);
    bool uploadTree(const QString &localDir, const QString &remoteDir);
    int countFiles(const QString &localDir) const;

    KelvaronSettings *settings = nullptr;
    SSHHelper *ssh = nullptr;
    QString user;
    QString host;
    int port = 22;
    QString password;
    int totalFiles = 0;
    int uploadedFiles = 0;
    QStringList recentCommands;

    QLineEdit *connectionEdit = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *disconnectButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *importButton = nullptr;
    QGroupBox *uploadGroup = nullptr;
    QRadioButton *fileRadio = nullptr;
    QRadioButton *folderRadio = nullptr;
    QLineEdit *localPathEdit = nullptr;
    QPushButton *browseFileButton = nullptr;
    QPushButton *browseFolderButton = nullptr;
    QLineEdit *remotePathEdit = nullptr;
    QPushButton *uploadButton = nullptr;
    QGroupBox *commandGroup = nullptr;
    QLineEdit *commandEdit = nullptr;
    QPushButton *historyButton = nullptr;
    QMenu *historyMenu = nullptr;
    QPushButton *executeButton = nullptr;
    QPushButton *stopButton = nullptr;
    QTextEdit *outputEdit = nullptr;
};
