// SSHHelper without a board: the argument string it hands to the client
// library, and every operation of an unconnected helper.

#include "sshargs.h"
#include "sshhelper.h"

#include <QtTest>

// Needs no board or network: each slot either formats an argument string or calls a helper that
// never connected, so the slots do not depend on each other or on their order.
class TestSshHelperOffline : public QObject
{
    Q_OBJECT

private slots:
    void argumentString();
    void argumentsRoundTrip_data();
    void argumentsRoundTrip();
    void notConnected();
};

void TestSshHelperOffline::argumentString()
{
    // Host, user and password are wrapped in double quotes, while port and timeout stay bare
    // numbers. An empty local IP leaves out --localIp entirely. A non-empty one is appended last,
    // after --timeout.
    QCOMPARE(SSHHelper::connectArguments(QStringLiteral("192.168.1.120"), 22, QStringLiteral("root"),
                                         QStringLiteral("quillet"), QString(), 3000),
             QStringLiteral("--host \"192.168.1.120\" --port 22 --user \"root\" --pass \"quillet\" --timeout 3000"));
    QCOMPARE(SSHHelper::connectArguments(QStringLiteral("h"), 2222, QStringLiteral("u"), QStringLiteral("p"),
                                         QStringLiteral("10.0.0.5"), 100),
             QStringLiteral("--host \"h\" --port 2222 --user \"u\" --pass \"p\" --timeout 100 --localIp \"10.0.0.5\""));
}

// Rows hold credentials that a naively quoted string would break: an embedded blank, single and
// double quotes with a trailing backslash, text that looks like another option, non-ASCII
// characters and an empty password.
void TestSshHelperOffline::argumentsRoundTrip_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "root" << "quillet";
    QTest::newRow("blank") << "root" << "with blank";
    QTest::newRow("quotes and backslash") << "o'neil" << "a\"b\\c\\";
    QTest::newRow("option-like") << "root" << "--host evil";
    QTest::newRow("utf-8") << QString::fromUtf8("管理员") << QString::fromUtf8("密 码");
    QTest::newRow("empty password") << "root" << "";
}

void TestSshHelperOffline::argumentsRoundTrip()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The string goes through UTF-8 into SshArgs::parse, so each row checks that the quoting in
    // connectArguments and the parsing agree. Host, port and timeout are compared too, so a
    // password split in the wrong place cannot quietly shift the other fields.
    const QString text =
        SSHHelper::connectArguments(QStringLiteral("192.168.1.120"), 22, user, password, QString(), 5000);
    SshArgs::ConnectArgs parsed;
    QVERIFY(SshArgs::parse(text.toUtf8().toStdString(), parsed));
    QCOMPARE(QString::fromUtf8(parsed.user.c_str()), user);
    QCOMPARE(QString::fromUtf8(parsed.password.c_str()), password);
    QCOMPARE(QString::fromUtf8(parsed.host.c_str()), QStringLiteral("192.168.1.120"));
    QCOMPARE(parsed.port, 22);
    QCOMPARE(parsed.timeoutMs, 5000);
}

void TestSshHelperOffline::notConnected()
{
    SSHHelper ssh;
    QVERIFY(!ssh.isConnected());
    QVERIFY(!ssh.isCommandRunning());
    // out starts as "kept", so the later comparison proves that a NotRun result leaves the output
    // argument untouched rather than clearing it.
    QString out = QStringLiteral("kept");
    QCOMPARE(ssh.executeCommand(QStringLiteral("true"), out, 1000), SSHHelper::NotRun);
    QCOMPARE(out, QStringLiteral("kept"));
    QVERIFY(!ssh.startCommand(QStringLiteral("true"), 0));
    // stopCommand has no result to check; the test only needs it to return on an idle helper.
    ssh.stopCommand();
    QVERIFY(!ssh.uploadFile(QStringLiteral("a"), QStringLiteral("/tmp/a"), false));
    QVERIFY(!ssh.downloadFile(QStringLiteral("/tmp/a"), QStringLiteral("a")));
    QVERIFY(!ssh.writeContentToRemoteFile(QStringLiteral("x"), QStringLiteral("/tmp/a"), false));
    QVERIFY(!ssh.ensureRemoteDirectory(QStringLiteral("/tmp/a")));
    // Disconnecting twice from a helper that never connected must be harmless and must leave it
    // unconnected.
    ssh.disconnectFromHost();
    ssh.disconnectFromHost();
    QVERIFY(!ssh.isConnected());
}

QTEST_GUILESS_MAIN(TestSshHelperOffline)
#include "tst_sshhelperoffline.moc"
