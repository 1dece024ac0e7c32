// The reader's sleep: woken by another thread, by a socket with data, or by
// its time-out, and never woken for nothing.

#include "wakeevent.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

class TestWakeEvent : public QObject
{
    Q_OBJECT

private slots:
    void timesOutWhenNothingHappens();
    void setBeforeWaitIsKept();
    void setFromAnotherThreadWakes();
    void socketDataWakes();
    void manySetsWakeOnce();
};

void TestWakeEvent::timesOutWhenNothingHappens()
{
    WakeEvent event;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(event.wait(-1, 100), int(WakeEvent::TimedOut));
    QVERIFY(clock.elapsed() >= 90);
}

void TestWakeEvent::setBeforeWaitIsKept()
{
    WakeEvent event;
    event.set();
    QCOMPARE(event.wait(-1, 5000), int(WakeEvent::Woken));
    // Consumed by that wait.
    QCOMPARE(event.wait(-1, 0), int(WakeEvent::TimedOut));
}

void TestWakeEvent::setFromAnotherThreadWakes()
{
    WakeEvent event;
    QElapsedTimer clock;
    clock.start();
    std::thread other([&event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        event.set();
    });
    const int got = event.wait(-1, -1);
    other.join();
    QCOMPARE(got, int(WakeEvent::Woken));
    QVERIFY(clock.elapsed() >= 90);
}

void TestWakeEvent::socketDataWakes()
{
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    WakeEvent event;
    QCOMPARE(event.wait(pair[0], 50), int(WakeEvent::TimedOut));
    QCOMPARE(write(pair[1], "x", 1), ssize_t(1));
    QCOMPARE(event.wait(pair[0], 5000), int(WakeEvent::Readable));
    // Both at once are both reported.
    event.set();
    QCOMPARE(event.wait(pair[0], 5000), WakeEvent::Woken | WakeEvent::Readable);
    close(pair[0]);
    close(pair[1]);
}

void TestWakeEvent::manySetsWakeOnce()
{
    WakeEvent event;
    // More than a pipe holds: set() must neither block nor fail.
    for (int i = 0; i < 100000; ++i)
        event.set();
    QCOMPARE(event.wait(-1, 1000), int(WakeEvent::Woken));
    QCOMPARE(event.wait(-1, 0), int(WakeEvent::TimedOut));
}

QTEST_GUILESS_MAIN(TestWakeEvent)
#include "tst_wakeevent.moc"
