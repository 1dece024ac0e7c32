/*
 * Turns SSHHelper signals into a list of events guarded by one mutex, each stamped with
 * milliseconds since the collector was created. Emissions call add directly on the emitting
 * thread, while the test thread reads copies or summaries through events, text and count under the
 * same lock.
 */
#include "signalcollector.h"

#include "sshhelper.h"

SignalCollector::SignalCollector(SSHHelper *helper)
{
    // The clock starts before any connection, so every atMs is measured from creation.
    clock_.start();
    // Direct connections: the events are recorded on the reader thread the
    // moment they are emitted, so a test can tell when output came even
    // while its own thread was blocked in a call.
    connect(helper, &SSHHelper::sigReconnected, this, [this] { add({Reconnected, {}}); }, Qt::DirectConnection);
    connect(helper, &SSHHelper::sigExecuteCommandOutput, this, [this](const QString &t) { add({Output, t}); },
            Qt::DirectConnection);
    connect(helper, &SSHHelper::sigExecuteCommandError, this, [this](const QString &t) { add({Error, t}); },
            Qt::DirectConnection);
    // Finished and Progress carry their numbers in a and b and leave text empty.
    connect(helper, &SSHHelper::sigExecuteCommandFinished, this, [this](int code) { add({Finished, {}, code}); },
            Qt::DirectConnection);
    connect(helper, &SSHHelper::fileTransferProgress, this,
            [this](int done, int total) { add({Progress, {}, done, total}); }, Qt::DirectConnection);
    connect(helper, &SSHHelper::sigConnectionLost, this, [this](const QString &why) { add({ConnectionLost, why}); },
            Qt::DirectConnection);
}

void SignalCollector::add(Event e)
{
    QMutexLocker lock(&mutex_);
    // The timestamp is taken under the lock, so atMs never decreases along events_.
    e.atMs = clock_.elapsed();
    events_.append(e);
}

QVector<SignalCollector::Event> SignalCollector::events() const
{
    QMutexLocker lock(&mutex_);
    // Returns a copy, so the caller can walk it while more events arrive.
    return events_;
}

QString SignalCollector::text(Kind kind) const
{
    QMutexLocker lock(&mutex_);
    QString all;
    // Joins the texts of one kind in emission order; for Finished or Progress the result is empty.
    for (const Event &e : events_)
        if (e.kind == kind)
            all += e.text;
    return all;
}

int SignalCollector::count(Kind kind) const
{
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const Event &e : events_)
        n += e.kind == kind ? 1 : 0;
    return n;
}

void SignalCollector::clear()
{
    QMutexLocker lock(&mutex_);
    // Only the events are cleared: the clock keeps running, so later atMs stay relative to
    // creation.
    events_.clear();
}
