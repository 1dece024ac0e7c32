// The crash handler and the daily administrator password of Common::Utils.

#include "dailypassword.h"
#include "utils.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Marker file descriptor. It is opened only in the forked child, before the crash handler is
// installed, and write() on it is allowed inside a signal handler.
int g_markerFd = -1;

void writeMarker()
{
    // Only async-signal-safe calls in here.
    const char line[] = "callback\n";
    // A failed write exits normally with 99, so the parent sees no signal and the WIFSIGNALED
    // check fails.
    if (write(g_markerFd, line, sizeof line - 1) < 0)
        _exit(99);
}

void crashingCallback()
{
    writeMarker();
    // A second fault inside the callback must not run it again.
    std::raise(SIGSEGV);
}

} // namespace

class TestCommonUtils : public QObject
{
    Q_OBJECT

private slots:
    void crashCallsCallbackOnceThenDies_data();
    void crashCallsCallbackOnceThenDies();
    void crashWithoutCallbackStillDies();

    void passwordShape();
    void passwordKnownDays_data();
    void passwordKnownDays();
    void passwordChangesDaily();
    void passwordIsToday();
};

// Runs body in a child process with the handler installed; returns the
// child's wait status and the marker file's content.
static int runChild(void (*callback)(), int signal, QByteArray &marker)
{
    // The parent creates and opens the file, and the child opens it again by name with O_APPEND.
    // The parent's own read position therefore stays at 0, and readAll() sees everything the child
    // wrote.
    QTemporaryFile file;
    if (!file.open())
        return -1;
    // Each crash happens in a forked child, so the test process itself survives the signal.
    const pid_t pid = fork();
    if (pid == 0) {
        g_markerFd = open(file.fileName().toLocal8Bit().constData(), O_WRONLY | O_APPEND);
        Common::Utils::registerCrashHandler(callback);
        Common::Utils::setupCrashHandler();
        std::raise(signal);
        _exit(0); // not reached when the handler re-raises
    }
    int status = 0;
    // Waits for the child and returns its raw status for the WIFSIGNALED and WTERMSIG checks.
    waitpid(pid, &status, 0);
    marker = file.readAll();
    return status;
}

void TestCommonUtils::crashCallsCallbackOnceThenDies_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGSEGV") << int(SIGSEGV);
    QTest::newRow("SIGABRT") << int(SIGABRT);
    QTest::newRow("SIGFPE") << int(SIGFPE);
    QTest::newRow("SIGILL") << int(SIGILL);
    QTest::newRow("SIGBUS") << int(SIGBUS);
}

void TestCommonUtils::crashCallsCallbackOnceThenDies()
{
    QFETCH(int, signal);
    QByteArray marker;
    const int status = runChild(&writeMarker, signal, marker);
    QVERIFY(WIFSIGNALED(status));
    // The child died from the same signal it raised, so the handler passes the original signal on
    // after the callback.
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(marker, QByteArray("callback\n"));

    // Here the callback itself faults. The marker still holds one line, so the callback ran once.
    // Only a signal death is checked, since the fatal signal may differ from the one raised.
    const int again = runChild(&crashingCallback, signal, marker);
    QVERIFY(WIFSIGNALED(again));
    QCOMPARE(marker, QByteArray("callback\n"));
}

void TestCommonUtils::crashWithoutCallbackStillDies()
{
    QByteArray marker;
    // Without a callback the process still dies of SIGABRT, and nothing writes the marker.
    const int status = runChild(nullptr, SIGABRT, marker);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGABRT);
    QVERIFY(marker.isEmpty());
}

void TestCommonUtils::passwordShape()
{
    const QString password = Common::Utils::dailyComPasswordFor(QDate(2026, 1, 2));
    QCOMPARE(password.size(), 8);
    // Eight characters from a 32-character alphabet that leaves out I, O, 0 and 1.
    for (const QChar c : password)
        QVERIFY2(QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").contains(c), qPrintable(password));
}

void TestCommonUtils::passwordKnownDays_data()
{
    // Computed independently from the documented rule (SHA-256 of
    // "Kelvaron-admin:yyyyMMdd", byte i modulo 32 into the alphabet).
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("password");
    QTest::newRow("2026-03-15") << QDate(2026, 3, 15) << "W69DRVXE";
    QTest::newRow("2024-12-31") << QDate(2024, 12, 31) << "24JLQZ7G";
}

void TestCommonUtils::passwordKnownDays()
{
    QFETCH(QDate, date);
    QFETCH(QString, password);
    QCOMPARE(Common::Utils::dailyComPasswordFor(date), password);
}

void TestCommonUtils::passwordChangesDaily()
{
    QSet<QString> seen;
    const QDate start(2026, 1, 1);
    for (int day = 0; day < 60; ++day)
        seen.insert(Common::Utils::dailyComPasswordFor(start.addDays(day)));
    // 60 consecutive days must give at least 59 distinct passwords, which allows one chance
    // collision; the same date always gives the same password.
    QVERIFY2(seen.size() >= 59, "passwords of different days should differ");
    QCOMPARE(Common::Utils::dailyComPasswordFor(start), Common::Utils::dailyComPasswordFor(start));
}

void TestCommonUtils::passwordIsToday()
{
    // The dates taken before and after bracket the call, so a call that crosses midnight still
    // matches one of the two days.
    const QDate before = QDate::currentDate();
    const QString password = Common::Utils::generateDailyComPassword();
    const QDate after = QDate::currentDate();
    QVERIFY(password == Common::Utils::dailyComPasswordFor(before) ||
            password == Common::Utils::dailyComPasswordFor(after));
}

QTEST_APPLESS_MAIN(TestCommonUtils)
#include "tst_commonutils.moc"
