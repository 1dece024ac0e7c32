#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class SSHHelper;

// Records every signal of an SSHHelper in emission order, with the time it
// was emitted (on the reader thread) relative to the collector's creation.
class SignalCollector : public QObject
{
    Q_OBJECT

public:
    enum Kind { Reconnected, Output, Error, Finished, Progress, ConnectionLost };
    struct Event {
        Kind kind;
        QString text; // output, error text, or the reason the connection was lost
        int a = 0; // exit code, or bytes done
        int b = 0; // total bytes
        qint64 atMs = 0;
    };

    explicit SignalCollector(SSHHelper *helper);

    QVector<Event> events() const;
    QString text(Kind kind) const;
    int count(Kind kind) const;
    qint64 elapsedMs() const { return clock_.elapsed(); }
    void clear();

private:
    void add(Event e);

    mutable QMutex mutex_;
    QVector<Event> events_;
    QElapsedTimer clock_;
};
