#include "sshhelper.h"

#include "klog.h"
#include "markersplitter.h"
#include "sshargs.h"
#include "sshclient.h"

#include <QStringList>

namespace {

constexpr int OutputBufferSize = 16384;
// Each read also pumps the channel, so few large reads cost far less than
// many small ones.
constexpr int ReadChunkSize = 65536;
constexpr int ReaderBufferChars = 2097152;
constexpr int LostReasonSize = 512;

QString quoted(const QString &value)
{
    return QString::fromStdString(SshArgs::quote(value.toStdString()));
}

} // namespace

SSHHelper::SSHHelper(QObject *parent)
    : QObject(parent)
{
}

SSHHelper::~SSHHelper()
{
    disconnectFromHost();
}

QString SSHHelper::connectArguments(const QString &host, int port, const QString &user, const QString &password,
                                    const QString &localIp, int timeoutMs)
{
    QStringList args{QStringLiteral("--host"),    quoted(host),
                     QStringLiteral("--port"),    QString::number(port),
                     QStringLiteral("--user"),    quoted(user),
                     QStringLiteral("--pass"),    quoted(password),
                     QStringLiteral("--timeout"), QString::number(timeoutMs)};
    if (!localIp.isEmpty())
        args << QStringLiteral("--localIp") << quoted(localIp);
    return args.join(QLatin1Char(' '));
}

bool SSHHelper::connectToHost(const QString &host, int port, const QString &user, const QString &password,
                              const QString &localIp, int timeoutMs)
{
    if (isConnected())
        return true;
    // A handle whose session dropped still has its reader: release both, so
    // there are never two readers.
    disconnectFromHost();

    const QByteArray args = connectArguments(host, port, user, password, localIp, timeoutMs).toUtf8();
    const int handle = SSHClientConnect(args.constData());
    if (handle <= 0) {
        sessionHandle = NoSession;
        lastConnectCode = handle;
        return false;
    }
    lastConnectCode = 0;
    sessionHandle = handle;
    readerRunning = true;
    readerThread = std::thread(&SSHHelper::readerLoop, this);
    return true;
}

void SSHHelper::disconnectFromHost()
{
    if (sessionHandle == NoSession)
        return;
    readerRunning = false;
    SSHClientWakeAsync(sessionHandle);
    if (readerThread.joinable()) {
        if (readerThread.get_id() == std::this_thread::get_id()) {
            klog::error("SSH session closed from its own output reader; the reader is left to end by itself");
            readerThread.detach();
        } else {
            readerThread.join();
        }
    }
    SSHClientClose(sessionHandle);
    sessionHandle = NoSession;
    commandPending = false;
}

bool SSHHelper::isConnected() const
{
    return sessionHandle != NoSession && SSHClientIsConnected(sessionHandle) != 0;
}

bool SSHHelper::isCommandRunning() const
{
    return isConnected() && SSHClientIsCommandRunningAsync(sessionHandle) != 0;
}

int SSHHelper::executeCommand(const QString &command, QString &output, int timeoutMs)
{
    if (command.trimmed().isEmpty() || !isConnected())
        return NotRun;
    int exitCode = -2;
    QByteArray buffer(OutputBufferSize, '\0');
    const int rc = SSHClientExecuteCommandSync(sessionHandle, command.toUtf8().constData(), buffer.data(),
                                               OutputBufferSize, &exitCode, timeoutMs);
    if (rc != 0) {
        output.clear();
        return rc;
    }
    output = QString::fromUtf8(buffer.constData());
    return exitCode;
}

bool SSHHelper::startCommand(const QString &command, int flags)
{
    if (command.trimmed().isEmpty() || !isConnected())
        return false;
    if (SSHClientStartCommandAsync(sessionHandle, command.toUtf8().constData(), flags) != 0)
        return false;
    commandPending = true;
    return true;
}

void SSHHelper::stopCommand()
{
    if (isConnected())
        SSHClientStopCommandAsync(sessionHandle);
}

bool SSHHelper::uploadFile(const QString &localPath, const QString &remotePath, bool keepMode)
{
    if (!isConnected())
        return false;
    return SSHClientUploadFileSync(sessionHandle, localPath.toUtf8().constData(), remotePath.toUtf8().constData(),
                                   keepMode ? 1 : 0) == 0;
}

bool SSHHelper::downloadFile(const QString &remotePath, const QString &localPath)
{
    if (!isConnected())
        return false;
    return SSHClientDownloadFileSync(sessionHandle, remotePath.toUtf8().constData(),
                                     localPath.toUtf8().constData()) == 0;
}

bool SSHHelper::writeContentToRemoteFile(const QString &content, const QString &remotePath, bool executable)
{
    if (!isConnected())
        return false;
    return SSHClientWriteContentToRemoteFileSync(sessionHandle, content.toUtf8().constData(),
                                                 remotePath.toUtf8().constData(), executable ? 1 : 0) == 0;
}

bool SSHHelper::ensureRemoteDirectory(const QString &remoteDirectory)
{
    if (!isConnected())
        return false;
    return SSHClientEnsureRemoteDirectoryExistsSync(sessionHandle, remoteDirectory.toUtf8().constData()) == 0;
}

void SSHHelper::readerLoop()
{
    // One buffer for the reader's life: the pieces emitted from it are
    // copies (MarkerSplitter never shares it), so emptying it keeps the
    // reserved capacity instead of allocating it anew every cycle.
    QString buffer;
    buffer.reserve(ReaderBufferChars);
    MarkerSplitter splitter;
    int lastDone = -1;
    int lastTotal = -1;
    char chunk[ReadChunkSize];

    while (readerRunning && sessionHandle != NoSession) {
        // The library hands out whole characters and whole markers, so each
        // chunk decodes by itself. A cycle stops at the reserved size, so a
        // board that never pauses cannot grow it without bound; the rest
        // waits in the library for the next cycle. A chunk of n bytes
        // decodes to at most n characters, so stopping a chunk short of the
        // reserved size never makes the buffer grow past it.
        int count = 0;
        while (buffer.size() <= ReaderBufferChars - ReadChunkSize &&
               SSHClientReadOutputAsync(sessionHandle, chunk, ReadChunkSize, &count, 0) == 0 && count > 0)
            buffer += QString::fromUtf8(chunk, count);

        if (!buffer.isEmpty()) {
            for (const MarkerSplitter::Piece &piece : splitter.split(buffer)) {
                switch (piece.kind) {
                case MarkerSplitter::Kind::Reconnected:
                    emit sigReconnected();
                    break;
                case MarkerSplitter::Kind::Output:
                    emit sigExecuteCommandOutput(piece.text);
                    break;
                case MarkerSplitter::Kind::Error:
                    emit sigExecuteCommandError(piece.text);
                    break;
                }
            }
            buffer.resize(0);
        }

        if (commandPending && SSHClientIsCommandRunningAsync(sessionHandle) == 0) {
            emit sigExecuteCommandFinished(SSHClientGetCommandResultAsync(sessionHandle));
            commandPending = false;
        }

        int done = 0;
        int total = 0;
        if (SSHClientGetFileProgressAsync(sessionHandle, &done, &total) == 1 &&
            (done != lastDone || total != lastTotal)) {
            emit fileTransferProgress(done, total);
            lastDone = done;
            lastTotal = total;
        }

        char reason[LostReasonSize];
        if (SSHClientGetLinkStateAsync(sessionHandle, reason, LostReasonSize) == SSHCLIENT_LINK_LOST) {
            // Reported after the end of the command the drop ended (above).
            emit sigConnectionLost(QString::fromUtf8(reason));
            return;
        }

        SSHClientWaitAsync(sessionHandle, -1);
    }
}
