#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

// One SSH session to a board over our SSH client library.
//
// The blocking operations run on the calling (GUI) thread. One asynchronous
// command at a time streams its output, its end and file-transfer progress
// through the signals, which are all emitted on the output reader thread (one
// per connected session); receivers on the GUI thread get them queued, in
// emission order. The reader sleeps in the library until there is something
// to report (SSHClientWaitAsync), so an idle session costs no CPU; it also
// keeps the session alive. Output of startCommand is live, line by line (see
// sshclient.h for how and its limits).
//
// A dropped session (see sshclient.h for the timing): a running command is
// reported ended with SSHCLIENT_ERR_DISCONNECTED (-103); isConnected() is
// false while the library reconnects; back, sigReconnected follows and
// everything works again; not back, sigConnectionLost follows once and
// isConnected() stays false.
//
// Never destroy or disconnect an SSHHelper from its own reader thread (that
// is, from a direct connection to one of its signals).
class SSHHelper : public QObject
{
    Q_OBJECT

public:
    static constexpr std::int32_t NoSession = -51;
    // Result of executeCommand when not connected or the command is blank.
    static constexpr int NotRun = -5;

    explicit SSHHelper(QObject *parent = nullptr);
    ~SSHHelper() override;

    // True at once, without looking at the arguments, when already connected.
    // A session that has dropped is released first. Values with blanks or
    // quotes are passed safely (each is quoted for the library).
    bool connectToHost(const QString &host, int port, const QString &user, const QString &password,
                       const QString &localIp, int timeoutMs);
    // Harmless when there is no session.
    void disconnectFromHost();
    bool isConnected() const;
    bool isCommandRunning() const;

    // The command's exit status (0 = success), NotRun, or the library's
    // negative failure code (then output is cleared). output holds at most
    // 16 KB of the command's stdout and stderr.
    int executeCommand(const QString &command, QString &output, int timeoutMs);
    // Starts an asynchronous command; flags is passed to the library (0).
    bool startCommand(const QString &command, int flags);
    // Ends the running command; its end is reported like any other.
    void stopCommand();

    // keepMode: the remote file takes the local file's permission bits.
    bool uploadFile(const QString &localPath, const QString &remotePath, bool keepMode);
    bool downloadFile(const QString &remotePath, const QString &localPath);
    // executable: the remote file is made 0755.
    bool writeContentToRemoteFile(const QString &content, const QString &remotePath, bool executable);
    bool ensureRemoteDirectory(const QString &remoteDirectory);

    // The argument string handed to the library for these values.
    static QString connectArguments(const QString &host, int port, const QString &user, const QString &password,
                                    const QString &localIp, int timeoutMs);

signals:
    void sigReconnected();
    // The session dropped and could not be brought back (reason is English,
    // for the log). Emitted once, on the reader thread, after the end of a
    // command that was running; from then on isConnected() is false. Call
    // disconnectFromHost() (not from the reader thread) before connecting
    // again.
    void sigConnectionLost(const QString &reason);
    void sigExecuteCommandOutput(const QString &output);
    void sigExecuteCommandError(const QString &errMsg);
    void sigExecuteCommandFinished(int exitCode);
    void fileTransferProgress(int bytesTransferred, int totalBytes);

private:
    void readerLoop();

    std::int32_t sessionHandle = NoSession;
    std::thread readerThread;
    std::atomic<bool> readerRunning{false};
    std::atomic<bool> commandPending{false};
};
