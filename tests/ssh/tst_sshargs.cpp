// The connection argument string: what SSHHelper-style quoting produces must
// parse back to the same values, and plain hand-written strings still parse.

#include "sshargs.h"

#include <QtTest>

class TestSshArgs : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void plainValues();
    void malformed_data();
    void malformed();
    void errorTextNeverShowsPassword();
};

// Builds the option string the way a caller would, passing every text value through
// SshArgs::quote. --localIp is added only when it is non-empty, so rows with "" also check that
// parse leaves localIp empty when the option is absent.
static std::string build(const SshArgs::ConnectArgs &a)
{
    std::string s = "--host " + SshArgs::quote(a.host) + " --port " + std::to_string(a.port) + " --user " +
                    SshArgs::quote(a.user) + " --pass " + SshArgs::quote(a.password) + " --timeout " +
                    std::to_string(a.timeoutMs);
    if (!a.localIp.empty())
        s += " --localIp " + SshArgs::quote(a.localIp);
    return s;
}

void TestSshArgs::roundTrip_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("localIp");

    // Every row holds characters a naive split on blanks or quotes would break. "looks like an
    // option" checks that a quoted value is never read again as further options.
    QTest::newRow("plain") << "root" << "quillet" << "";
    QTest::newRow("blank in password") << "root" << "two words" << "";
    QTest::newRow("blanks at the ends") << "root" << "  padded  " << "";
    QTest::newRow("double quotes") << "root" << "say \"hi\"" << "";
    QTest::newRow("single quotes") << "o'neil" << "it's" << "";
    QTest::newRow("backslashes") << "root" << "a\\b\\\\c\\" << "";
    QTest::newRow("quote after backslash") << "root" << "x\\\"y" << "";
    QTest::newRow("looks like an option") << "root" << "--port 99 --user x" << "";
    QTest::newRow("empty password") << "root" << "" << "";
    QTest::newRow("tab and newline") << "root" << "a\tb\nc" << "";
    QTest::newRow("utf-8") << QString::fromUtf8("用户") << QString::fromUtf8("密码 ü") << "";
    QTest::newRow("blank in user") << "test user" << "pw" << "";
    QTest::newRow("local ip") << "root" << "pw" << "192.168.1.10";
}

// Host, port and timeout stay fixed while user, password and local IP vary per row. The parse must
// succeed and give every field back byte for byte.
void TestSshArgs::roundTrip()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, localIp);

    SshArgs::ConnectArgs in;
    in.host = "192.168.1.120";
    in.port = 2222;
    in.user = user.toStdString();
    in.password = password.toStdString();
    in.timeoutMs = 3000;
    in.localIp = localIp.toStdString();

    SshArgs::ConnectArgs out;
    std::string why;
    // why receives the parser's reason, which becomes the failure message.
    QVERIFY2(SshArgs::parse(build(in), out, &why), why.c_str());
    QCOMPARE(QString::fromStdString(out.host), QString::fromStdString(in.host));
    QCOMPARE(out.port, in.port);
    QCOMPARE(QString::fromStdString(out.user), user);
    QCOMPARE(QString::fromStdString(out.password), password);
    QCOMPARE(out.timeoutMs, in.timeoutMs);
    QCOMPARE(QString::fromStdString(out.localIp), localIp);
}

void TestSshArgs::plainValues()
{
    SshArgs::ConnectArgs out;
    // Unquoted hand-written values parse as single tokens, and an absent --localIp leaves localIp
    // empty.
    QVERIFY(SshArgs::parse("--host 10.0.0.1 --port 22 --user root --pass quillet --timeout 5000", out));
    QCOMPARE(out.host, std::string("10.0.0.1"));
    QCOMPARE(out.port, 22);
    QCOMPARE(out.user, std::string("root"));
    QCOMPARE(out.password, std::string("quillet"));
    QCOMPARE(out.timeoutMs, 5000);
    QVERIFY(out.localIp.empty());

    // Extra blanks between tokens are only separators.
    QVERIFY(SshArgs::parse("  --host   h  --user u --pass  p ", out));
    QCOMPARE(out.host, std::string("h"));
    QCOMPARE(out.port, 22);
}

void TestSshArgs::malformed_data()
{
    QTest::addColumn<QString>("text");

    // Every row must be refused. 65536 is one past the largest TCP port. In the last row, "words"
    // is a stray token left over after --pass takes "two".
    QTest::newRow("empty") << "";
    QTest::newRow("no host") << "--user root --pass x";
    QTest::newRow("empty host") << "--host \"\" --user root";
    QTest::newRow("no user") << "--host h --pass x";
    QTest::newRow("missing value") << "--host h --user root --pass";
    QTest::newRow("unterminated quote") << "--host h --user root --pass \"abc";
    QTest::newRow("dangling backslash") << "--host h --user root --pass \"abc\\";
    QTest::newRow("unknown option") << "--host h --user root --colour blue";
    QTest::newRow("port not a number") << "--host h --user root --port 2x";
    QTest::newRow("port zero") << "--host h --user root --port 0";
    QTest::newRow("port too big") << "--host h --user root --port 65536";
    QTest::newRow("negative timeout") << "--host h --user root --timeout -1";
    QTest::newRow("unquoted blank in password") << "--host h --user root --pass two words";
}

// out.host is preset so the test can show that a refused parse leaves out untouched, with no
// partial fill. A refusal must also give a non-empty reason.
void TestSshArgs::malformed()
{
    QFETCH(QString, text);
    SshArgs::ConnectArgs out;
    out.host = "unchanged";
    std::string why;
    QVERIFY(!SshArgs::parse(text.toStdString(), out, &why));
    QVERIFY(!why.empty());
    QCOMPARE(out.host, std::string("unchanged"));
}

// The password's two words split into a value and a stray token. The reason may mention neither
// word, not even the stray one the parser objects to.
void TestSshArgs::errorTextNeverShowsPassword()
{
    SshArgs::ConnectArgs out;
    std::string why;
    QVERIFY(!SshArgs::parse("--host h --user root --pass secret words", out, &why));
    QVERIFY2(why.find("secret") == std::string::npos && why.find("words") == std::string::npos, why.c_str());
}

QTEST_APPLESS_MAIN(TestSshArgs)
#include "tst_sshargs.moc"
