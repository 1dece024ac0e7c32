#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class SSHHelper;

// Runs one long command on the board (the network setup script) as the
// session's asynchronous command and waits for it in a local event loop, so
// the window keeps repainting and its buttons keep working while the board
// works. The command's output comes out line by line as it arrives.
//
// GUI thread only. The SSHHelper must be connected and run no other
// asynchronous command; it must outlive the run.
class RemoteScriptRun : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Finished,   // the command ended by itself; exitCode() holds its status
        Cancelled,  // isCancelled turned true: the command was ended (TERM, then KILL)
        TimedOut,   // the time-out passed: the command was ended the same way
        NotStarted, // the session could not start it
    };

    // isCancelled is asked a few times a second while the command runs.
    RemoteScriptRun(SSHHelper &ssh, std::function<bool()> isCancelled, QObject *parent = nullptr);

    // Blocks the caller (not the event loop) until the command has ended.
    Outcome run(const QString &command, int timeoutMs);
    int exitCode() const { return exitStatus; }
    // The last 16 KB of the command's output, for the log of a failure.
    QString outputTail() const { return tail; }

signals:
    // One complete line (without its line break); a last line without one
    // comes when the command ends.
    void outputLine(const QString &line, bool isError);

private:
    struct Line {
        QString text;
        bool isError;
    };

    void take(const QString &chunk, bool isError);
    void flush();
    void deliver();

    SSHHelper &ssh;
    std::function<bool()> isCancelled;
    QString pendingOut;
    QString pendingErr;
    QString tail;
    QList<Line> ready;
    bool delivering = false;
    int exitStatus = -1;
};
