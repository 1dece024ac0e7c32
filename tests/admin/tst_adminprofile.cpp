/*
 * Checks AdminTarget::parse and AdminProfile's recent-command list and JSON form with Qt Test. The
 * _data functions add rows that target() and read() read back through QFETCH, while
 * recentCommands() and roundTrip() build their own inputs. Parsing is checked both for accepted
 * user@host[:port] lines, with 22 used when no port is given, and for refused ones. The
 * recent-command list is checked for moving a repeat to the front and for its cap of ten. toJson
 * and fromJson are checked for key order, indentation and faithful reading, and fromJson for
 * leaving the profile untouched when it refuses the input.
 */
#include "adminprofile.h"

#include <QtTest>

class TestAdminProfile : public QObject
{
    Q_OBJECT

private slots:
    void target_data();
    void target();
    void recentCommands();
    void roundTrip();
    void read_data();
    void read();
};

// Each row pairs a line with whether parse accepts it; user, host and port are compared only on
// accepted rows, so refused rows carry placeholders.
void TestAdminProfile::target_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Without a colon and port, the parsed port is 22.
    QTest::newRow("no port") << "root@192.168.1.120" << true << "root" << "192.168.1.120" << 22;
    QTest::newRow("port") << "zentak@board:2222" << true << "zentak" << "board" << 2222;
    // Blanks around the whole line are trimmed before it is split, giving user root, host h and
    // port 23.
    QTest::newRow("blanks around") << "  root@h:23 " << true << "root" << "h" << 23;
    QTest::newRow("empty") << "" << false << "" << "" << 0;
    QTest::newRow("no user") << "@host:22" << false << "" << "" << 0;
    QTest::newRow("nothing after at") << "root@" << false << "" << "" << 0;
    QTest::newRow("no at") << "host:22" << false << "" << "" << 0;
    QTest::newRow("colon without port") << "root@host:" << false << "" << "" << 0;
    // Ports outside 1..65535 are refused: 70000 lies above the range and 0 below it.
    QTest::newRow("port too large") << "root@host:70000" << false << "" << "" << 0;
    QTest::newRow("port zero") << "root@host:0" << false << "" << "" << 0;
}

void TestAdminProfile::target()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    AdminTarget parsed;
    QCOMPARE(AdminTarget::parse(line, &parsed), ok);
    // Refused rows stop here; whatever parse left in parsed is not checked.
    if (!ok)
        return;
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(parsed.user, user);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.port, port);
}

void TestAdminProfile::recentCommands()
{
    QStringList commands;
    // addRecentCommand puts the command at the front and drops its earlier copy, so A, B, A gives
    // A then B.
    AdminProfile::addRecentCommand(commands, "A");
    AdminProfile::addRecentCommand(commands, "B");
    AdminProfile::addRecentCommand(commands, "A");
    QCOMPARE(commands, (QStringList{"A", "B"}));
    // Ten new commands push A and B out: the list keeps at most ten entries, newest first, so c9
    // leads.
    for (int i = 0; i < 10; ++i)
        AdminProfile::addRecentCommand(commands, QStringLiteral("c%1").arg(i));
    QCOMPARE(commands.size(), 10);
    QCOMPARE(commands.first(), QStringLiteral("c9"));
    QVERIFY(!commands.contains("B"));
    QVERIFY(!commands.contains("A"));
}

void TestAdminProfile::roundTrip()
{
    AdminProfile written;
    // Blanks around the connection string and non-ASCII characters in the local path must survive
    // the round trip unchanged.
    written.connectionString = " root@192.168.1.120:22 ";
    written.localPath = "/home/测试 目录";
    written.remotePath = "/tmp/x";
    written.isFolder = true;
    // The repeated ls -l shows whether writing and reading drop duplicates.
    written.recentCommands = QStringList{"ls -l", "uname -a", "ls -l"};
    const QByteArray text = written.toJson();
    // Keys in alphabetical order, indented.
    QVERIFY(text.indexOf("connectionString") < text.indexOf("isFolder"));
    QVERIFY(text.indexOf("isFolder") < text.indexOf("localPath"));
    QVERIFY(text.indexOf("localPath") < text.indexOf("recentCommands"));
    QVERIFY(text.indexOf("recentCommands") < text.indexOf("remotePath"));
    // A newline followed by four spaces and a quote is how an indented key line begins.
    QVERIFY(text.contains("\n    \""));
    AdminProfile read;
    QVERIFY(AdminProfile::fromJson(text, &read));
    QCOMPARE(read.connectionString, written.connectionString);
    QCOMPARE(read.localPath, written.localPath);
    QCOMPARE(read.remotePath, written.remotePath);
    QCOMPARE(read.isFolder, true);
    // Read back as written: neither shortened nor freed of repeats.
    QCOMPARE(read.recentCommands, written.recentCommands);
}

void TestAdminProfile::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("commands");
    // Only a JSON object is accepted: an array, unparsable text or empty input make fromJson
    // return false.
    QTest::newRow("array") << QByteArray("[1, 2]") << false << QStringList();
    QTest::newRow("not json") << QByteArray("{oops") << false << QStringList();
    QTest::newRow("empty file") << QByteArray() << false << QStringList();
    QTest::newRow("empty object") << QByteArray("{}") << true << QStringList();
    // Elements of recentCommands that are not strings are skipped, and the strings keep their
    // order.
    QTest::newRow("non-strings skipped") << QByteArray("{\"recentCommands\": [\"ls\", 3, null, \"pwd\"]}") << true
                                         << QStringList{"ls", "pwd"};
}

void TestAdminProfile::read()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, commands);
    AdminProfile profile;
    // A marker value shows whether fromJson wrote into the profile.
    profile.connectionString = "unchanged";
    QCOMPARE(AdminProfile::fromJson(text, &profile), ok);
    // On failure the profile must keep its previous contents, marker included.
    if (!ok) {
        QCOMPARE(profile.connectionString, QStringLiteral("unchanged"));
        return;
    }
    // On success, fields the JSON lacks are reset to defaults rather than kept, so the marker is
    // gone.
    QCOMPARE(profile.connectionString, QString());
    QCOMPARE(profile.isFolder, false);
    QCOMPARE(profile.recentCommands, commands);
}

QTEST_GUILESS_MAIN(TestAdminProfile)
#include "tst_adminprofile.moc"
