// A board that shows a new host key (a replaced or re-flashed board: every
// one ships with the same address) against the configure and sync clicks.

#include "boardshell.h"
#include "e2esupport.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "switchconfigjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

using namespace E2e;

namespace {

// Checks how the tool reacts when the board's SSH host key changes after the tool has already
// recorded it. init records the fixture key with one sync and then restarts the board's sshd with
// a new key. Each row of changedKey clicks configure or sync and answers the key-change box with
// Yes or No. The checks cover that box's text and default button, whether known_hosts and sshd's
// count of password attempts change, and that a trusted key is not questioned on a later sync.
// cleanup restores the fixture key and deletes the record, so every row starts alike.
const QString KnownHostsFile = QStringLiteral("config/kelvaron/known_hosts");
const QString JsonPath = QStringLiteral("/usr/local/bin/zentak/network_setup.json");
const QString Title = QStringLiteral("交换机身份已改变");

// BOARD_RUN names the board's state folder, which holds sshd.log and the current hostkeys.
QString boardState()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("BOARD_RUN"));
}

// "SHA256:..." of the public key files in folder.
QStringList fingerprints(const QString &folder)
{
    // Order is ed25519 then ecdsa; field 1 of ssh-keygen -l output is the SHA256 fingerprint, and
    // a key that fails to list is skipped, which the size checks of 2 catch.
    QStringList out;
    for (const QString &name : {QStringLiteral("ssh_host_ed25519_key.pub"), QStringLiteral("ssh_host_ecdsa_key.pub")}) {
        QByteArray listing;
        boardRun(QStringLiteral("pc"), QStringLiteral("ssh-keygen -lf '%1/%2'").arg(folder, name), nullptr, &listing);
        const QList<QByteArray> fields = listing.split(' ');
        if (fields.size() > 1)
            out << QString::fromUtf8(fields.at(1));
    }
    return out;
}

bool containsAny(const QString &text, const QStringList &needles)
{
    for (const QString &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

// Password attempts sshd has seen so far (LogLevel VERBOSE logs each).
int passwordAttempts()
{
    // Counts across the whole log, so callers compare values taken before and after a click.
    return QString::fromUtf8(boardFile(boardState() + QStringLiteral("/sshd.log"))).count(QStringLiteral("password for"));
}

QByteArray knownHosts()
{
    // A relative path, read against the current directory; a missing file reads as empty.
    QFile file(KnownHostsFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestE2eHostKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changedKey_data();
    void changedKey();

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
    SwitchConfig m_bench;
    QStringList m_oldKeys;
};

void TestE2eHostKey::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    useBoardSettings(false);
    m_bench = loadBench(QStringLiteral("reference_bench.json"));
    QCOMPARE(m_bench.ip, BoardShell::boardIp());
    QString why;
    QVERIFY2(addressHostAndProducts(m_bench, &why), qPrintable(why));
    // The fixture keys in the source tree are the ones the board starts with, the "old" keys the
    // box must show.
    m_oldKeys = fingerprints(QStringLiteral(KELVARON_SOURCE_DIR "/tests/board/hostkeys"));
    QCOMPARE(m_oldKeys.size(), 2);
}

void TestE2eHostKey::init()
{
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    QVERIFY2(resetBoard(&why), qPrintable(why));
    // The tool has met this board before: its key is on record.
    QFile::remove(KnownHostsFile);
    {
        KelvaronWidget tab;
        tab.setSwitchConfig(m_bench);
        ModalAnswer answer({QMessageBox::Yes});
        tab.show();
        QTest::mouseClick(buttonWithText(&tab, QStringLiteral("同步")), Qt::LeftButton);
        // Two boxes: the sync's confirmation and its result.
        QVERIFY2(answer.titles().size() == 2, qPrintable(boxesShown(answer)));
    }
    QVERIFY(containsAny(QString::fromUtf8(knownHosts()), {QStringLiteral("ssh-ed25519"), QStringLiteral("ecdsa")}));
    // The new key must come after the record is made, or the tool would simply record the new key.
    QVERIFY2(boardRun(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" --new-host-key"), &why),
             qPrintable(why));
}

void TestE2eHostKey::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
    QString why;
    // Restores the fixture key so the next row's sync in init records the key m_oldKeys describes.
    QVERIFY2(boardRun(QStringLiteral("board"), QStringLiteral("\"$BOARD_RUN/sshd-restart\" --fixture-host-key"), &why),
             qPrintable(why));
    QFile::remove(KnownHostsFile);
    QCOMPARE(tempLeftovers(), QStringList());
}

void TestE2eHostKey::changedKey_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("trust");
    QTest::newRow("configure, not trusted") << QStringLiteral("配置") << false;
    QTest::newRow("configure, trusted") << QStringLiteral("配置") << true;
    QTest::newRow("sync, not trusted") << QStringLiteral("同步") << false;
    QTest::newRow("sync, trusted") << QStringLiteral("同步") << true;
}

void TestE2eHostKey::changedKey()
{
    QFETCH(QString, button);
    QFETCH(bool, trust);
    const bool configure = button == QStringLiteral("配置");
    // Read after init's restart, so these are the keys the board now offers.
    const QStringList newKeys = fingerprints(boardState() + QStringLiteral("/hostkeys"));
    QCOMPARE(newKeys.size(), 2);
    const QByteArray recordedBefore = knownHosts();
    const int attemptsBefore = passwordAttempts();
    if (!configure) {
        // Something to sync once the board is trusted.
        QFile copy(JsonPath);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QVERIFY(copy.write(SwitchConfigJson::toText(m_bench)) > 0);
    }

    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    tab.show();
    ProgressRecorder progress;
    // The first Yes answers the confirmation; the second answer goes to the key-change box.
    ModalAnswer answer({QMessageBox::Yes, trust ? QMessageBox::Yes : QMessageBox::No});
    QTest::mouseClick(buttonWithText(&tab, button), Qt::LeftButton);

    QVERIFY2(answer.titles().size() >= 2 && answer.titles().at(1) == Title, qPrintable(boxesShown(answer)));
    const ModalAnswer::Box &box = answer.shown().at(1);
    // No is the default, so pressing Enter never trusts a changed key.
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QVERIFY2(box.text.contains(QStringLiteral("192.168.1.120:22")), qPrintable(box.text));
    QVERIFY2(containsAny(box.text, m_oldKeys), qPrintable(box.text));
    QVERIFY2(containsAny(box.text, newKeys), qPrintable(box.text));
    QVERIFY2(box.text.contains(QFileInfo(KnownHostsFile).absoluteFilePath()), qPrintable(box.text));
    QVERIFY(!box.text.contains(QStringLiteral("请验证连接")));

    if (!trust) {
        // Nothing more is asked or shown, the record stays, and the board
        // never saw a password.
        QCOMPARE(answer.titles().size(), 2);
        QCOMPARE(knownHosts(), recordedBefore);
        QCOMPARE(passwordAttempts(), attemptsBefore);
        if (configure) {
            // Configure stops after its first steps at 5 and reports the untrusted key as its only
            // error.
            QCOMPARE(progress.values(), QList<int>({0, 5}));
            QCOMPARE(progress.errorTexts(),
                     QStringList({QStringLiteral("[错误] 交换机 192.168.1.120 的新主机密钥未被信任，未连接。")}));
            QVERIFY(!QFileInfo::exists(JsonPath));
        }
        QCOMPARE(tab.switchConfig(), m_bench);
        return;
    }

    // The shown key replaced the old record and the workflow went on.
    const QString recorded = QString::fromUtf8(knownHosts());
    QVERIFY(recorded != QString::fromUtf8(recordedBefore));
    // One line in the record: the new key replaced the old one instead of being appended.
    QCOMPARE(recorded.count(QLatin1Char('\n')), 1);
    // Trusting let exactly one password reach sshd.
    QCOMPARE(passwordAttempts(), attemptsBefore + 1);
    QCOMPARE(answer.titles().size(), 3);
    if (configure) {
        // The third box differs by button: a notice after configure, an information box after
        // sync.
        QCOMPARE(answer.titles().at(2), QStringLiteral("提示"));
        QCOMPARE(progress.errorTexts(), QStringList());
        QVERIFY(QFileInfo::exists(JsonPath));
    } else {
        QCOMPARE(answer.titles().at(2), QStringLiteral("信息"));
    }
    // From now on the new key is simply trusted.
    KelvaronWidget again;
    again.setSwitchConfig(m_bench);
    again.show();
    ModalAnswer second({QMessageBox::Yes});
    QTest::mouseClick(buttonWithText(&again, QStringLiteral("同步")), Qt::LeftButton);
    QVERIFY2(!second.titles().contains(Title), qPrintable(boxesShown(second)));
}

QTEST_MAIN(TestE2eHostKey)
#include "tst_e2e_hostkey.moc"
