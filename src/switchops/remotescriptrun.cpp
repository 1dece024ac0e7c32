#include "remotescriptrun.h"

#include "klog.h"
#include "sshhelper.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// How often the cancel request is looked at: well inside the second a user
// waits for a reaction to 取消.
constexpr int CancelPollMs = 50;
constexpr int TailChars = 16384;

} // namespace

RemoteScriptRun::RemoteScriptRun(SSHHelper &ssh, std::function<bool()> isCancelled, QObject *parent)
    : QObject(parent), ssh(ssh), isCancelled(std::move(isCancelled))
{
}

RemoteScriptRun::Outcome RemoteScriptRun::run(const QString &command, int timeoutMs)
{
    QEventLoop loop;
    Outcome outcome = Outcome::Finished;
    bool ended = false;
    auto end = [&](Outcome how) {
        if (ended)
            return;
        ended = true;
        outcome = how;
        loop.quit();
    };

    // The helper emits on its reader thread; these reach this thread queued,
    // output always before the end.
    const QMetaObject::Connection outConn =
        connect(&ssh, &SSHHelper::sigExecuteCommandOutput, this, [this](const QString &text) { take(text, false); });
    const QMetaObject::Connection errConn =
        connect(&ssh, &SSHHelper::sigExecuteCommandError, this, [this](const QString &text) { take(text, true); });
    const QMetaObject::Connection endConn =
        connect(&ssh, &SSHHelper::sigExecuteCommandFinished, this, [this, &end](int code) {
            exitStatus = code;
            end(Outcome::Finished);
        });

    QTimer cancelPoll;
    cancelPoll.setInterval(CancelPollMs);
    connect(&cancelPoll, &QTimer::timeout, this, [this, &end]() {
        if (isCancelled())
            end(Outcome::Cancelled);
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [&end]() { end(Outcome::TimedOut); });

    if (!ssh.startCommand(command, 0)) {
        klog::error("Could not start the command '{}' on the board", klog::text(command));
        outcome = Outcome::NotStarted;
    } else {
        cancelPoll.start();
        if (timeoutMs > 0)
            timeout.start(timeoutMs);
        loop.exec();
        cancelPoll.stop();
        timeout.stop();
        if (outcome != Outcome::Finished) {
            klog::warning("Stopping the command '{}' on the board: {}", klog::text(command),
                          outcome == Outcome::Cancelled ? "cancelled by the user" : "time-out");
            ssh.stopCommand();
        }
    }
    disconnect(outConn);
    disconnect(errConn);
    disconnect(endConn);
    flush();
    return outcome;
}

void RemoteScriptRun::take(const QString &chunk, bool isError)
{
    tail += chunk;
    if (tail.size() > TailChars)
        tail.remove(0, tail.size() - TailChars);

    QString &pending = isError ? pendingErr : pendingOut;
    pending += chunk;
    int start = 0;
    for (int nl = pending.indexOf(QLatin1Char('\n')); nl >= 0; nl = pending.indexOf(QLatin1Char('\n'), start)) {
        QString line = pending.mid(start, nl - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        start = nl + 1;
        ready.append({line, isError});
    }
    pending.remove(0, start);
    deliver();
}

void RemoteScriptRun::flush()
{
    if (!pendingOut.isEmpty())
        ready.append({pendingOut, false});
    if (!pendingErr.isEmpty())
        ready.append({pendingErr, true});
    pendingOut.clear();
    pendingErr.clear();
    deliver();
}

void RemoteScriptRun::deliver()
{
    // A receiver that processes events (the progress dialog does) can bring
    // the next chunk in while a line is being shown: that chunk's lines wait
    // in the queue, so the order stays the board's.
    if (delivering)
        return;
    delivering = true;
    while (!ready.isEmpty()) {
        const Line line = ready.takeFirst();
        emit outputLine(line.text, line.isError);
    }
    delivering = false;
}
