// Trusting a board's new host key in our known_hosts file: exactly the
// host:port's lines are replaced by the one key, in one write.

#include "knownhosts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "type base64" of a fixture public key of the test board.
QByteArray publicKey(const char *name)
{
    // The macro is joined with the literal at compile time, so fixtures are read from the source
    // tree.
    QFile file(QStringLiteral(KELVARON_SOURCE_DIR "/tests/board/hostkeys/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A .pub line is type, base64 and comment; only the first two fields are kept, and an
    // unreadable or short file gives an empty array, which the data function's startsWith checks
    // catch.
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.size() >= 2 ? fields.at(0) + ' ' + fields.at(1) : QByteArray();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as the text (missing), so a comparison against the expected content
    // fails instead of matching an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only if the file opened and every byte was written; WriteOnly truncates an existing
    // file.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class TestKnownHosts : public QObject
{
    Q_OBJECT

private slots:
    void trustReplacesOnlyThatHostsLines_data();
    void trustReplacesOnlyThatHostsLines();
    void unwritableFileStaysAsItWas();
    void noMismatchRecordedForAStranger();
};

// Each row gives the port, the file before trusting, the line to trust and the exact file expected
// after.
void TestKnownHosts::trustReplacesOnlyThatHostsLines_data()
{
    const QByteArray ed = publicKey("ssh_host_ed25519_key.pub");
    const QByteArray ec = publicKey("ssh_host_ecdsa_key.pub");
    QVERIFY(ed.startsWith("ssh-ed25519 "));
    QVERIFY(ec.startsWith("ecdsa-sha2-"));

    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("newLine");
    QTest::addColumn<QByteArray>("after");

    // A comment, another host and this host on port 2222 sit between the target's lines and must
    // survive unchanged and in order.
    const QByteArray others = "# boards of the lab\n192.168.1.121 " + ed + "\n[192.168.1.120]:2222 " + ec + "\n";
    // On port 22 the bare host form is used: both its lines, one before and one after the others,
    // go, and the new line ends the file.
    QTest::newRow("port 22, both key types recorded")
        << 22 << QByteArray("192.168.1.120 " + ed + "\n" + others + "192.168.1.120 " + ec + "\n")
        << QByteArray("192.168.1.120 " + ec) << QByteArray(others + "192.168.1.120 " + ec + "\n");
    // On port 2222 only the bracketed [host]:port line is replaced; the port-22 line of the same
    // host stays.
    QTest::newRow("other port")
        << 2222 << QByteArray("192.168.1.120 " + ed + "\n[192.168.1.120]:2222 " + ec + "\n")
        << QByteArray("[192.168.1.120]:2222 " + ed)
        << QByteArray("192.168.1.120 " + ed + "\n[192.168.1.120]:2222 " + ed + "\n");
    // The last line has no line break; the result still ends every line with one.
    QTest::newRow("last line without a break")
        << 22 << QByteArray("192.168.1.121 " + ec + "\n192.168.1.120 " + ed) << QByteArray("192.168.1.120 " + ec)
        << QByteArray("192.168.1.121 " + ec + "\n192.168.1.120 " + ec + "\n");
}

void TestKnownHosts::trustReplacesOnlyThatHostsLines()
{
    QFETCH(int, port);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, newLine);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("known_hosts"));
    QVERIFY(writeAll(path, before));

    KnownHosts::Mismatch m;
    m.host = "192.168.1.120";
    m.port = port;
    m.path = path.toStdString();
    m.entryLine = newLine.toStdString();
    QVERIFY(KnownHosts::trustOfferedKey(m));
    QCOMPARE(readAll(path), after);
    // Nothing else was left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("known_hosts")});
}

void TestKnownHosts::unwritableFileStaysAsItWas()
{
    QTemporaryDir dir;
    KnownHosts::Mismatch m;
    m.host = "192.168.1.120";
    // The parent folder does not exist, so trusting must fail and create no file.
    m.path = dir.filePath(QStringLiteral("no-such-folder/known_hosts")).toStdString();
    m.entryLine = ("192.168.1.120 " + publicKey("ssh_host_ed25519_key.pub")).toStdString();
    QVERIFY(!KnownHosts::trustOfferedKey(m));
    QVERIFY(!QFile::exists(QString::fromStdString(m.path)));

    // An empty entry line must also be refused, leaving the existing file byte for byte as it was.
    m.entryLine.clear();
    const QString path = dir.filePath(QStringLiteral("known_hosts"));
    QVERIFY(writeAll(path, "192.168.1.120 " + publicKey("ssh_host_ecdsa_key.pub") + "\n"));
    const QByteArray before = readAll(path);
    m.path = path.toStdString();
    QVERIFY(!KnownHosts::trustOfferedKey(m));
    QCOMPARE(readAll(path), before);
}

void TestKnownHosts::noMismatchRecordedForAStranger()
{
    KnownHosts::Mismatch m;
    // Nothing in this process recorded a mismatch for this host and port, so lastMismatch must
    // return false.
    QVERIFY(!KnownHosts::lastMismatch("192.0.2.1", 22, &m));
}

// QCoreApplication is enough here, as no test uses widgets.
QTEST_GUILESS_MAIN(TestKnownHosts)
#include "tst_knownhosts.moc"
