// The sync click of a test-bench tab against the sandboxed test board.

#include "boardshell.h"
#include "e2esupport.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "switchconfigjson.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

using namespace E2e;

// Each case drives a real KelvaronWidget against the board that BoardShell reaches; init puts the
// board back to a known state before every case, and cleanup checks that no temporary files were
// left behind.
class TestE2eSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void syncReadsTheConfiguredBench();
    void neverConfiguredBoardKeepsTheTab();
    void syncKeepsTheAddressThatReachedTheBoard();

private:
    void click(KelvaronWidget &tab, const QString &text);

    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
    SwitchConfig m_bench;
};

void TestE2eSync::initTestCase()
{
    // Skips every case when no board can be reached, before any other setup runs.
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(m_tmp.isValid());
    // Sends temporary files made by the code under test into a folder this test owns, which
    // QTemporaryDir removes when the test object goes away.
    qputenv("TMPDIR", m_tmp.path().toUtf8());

    useBoardSettings(false);
    m_bench = loadBench(QStringLiteral("reference_bench.json"));
    // The bench file must name the board's own address, or every sync below would go somewhere
    // else.
    QCOMPARE(m_bench.ip, BoardShell::boardIp());
}

void TestE2eSync::init()
{
    // A fresh capture for each case, so a failed case prints only its own log in cleanup.
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    // resetBoard fills in the reason, which becomes the failure message.
    QVERIFY2(resetBoard(&why), qPrintable(why));
}

void TestE2eSync::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
    // A non-empty list fails the case; it runs after the log is printed so the log is not lost.
    QCOMPARE(tempLeftovers(), QStringList());
}

void TestE2eSync::click(KelvaronWidget &tab, const QString &text)
{
    // The tab is shown first so that its button is visible when clicked.
    tab.show();
    QPushButton *button = buttonWithText(&tab, text);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestE2eSync::syncReadsTheConfiguredBench()
{
    {
        // This block configures the board with the reference bench so the board holds a copy for
        // the sync to read back; the configuring tab is destroyed when the block ends.
        KelvaronWidget configured;
        configured.setSwitchConfig(m_bench);
        // ModalAnswer answers the message boxes with Yes and records their titles and texts, so
        // the modal dialogs do not block the test.
        ModalAnswer answer({QMessageBox::Yes});
        click(configured, QStringLiteral("配置"));
        QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("提示")}), qPrintable(boxesShown(answer)));
    }

    // A fresh tab that knows only the switch IP, typed by the user.
    KelvaronWidget tab;
    auto *ipEdit = tab.findChild<QLineEdit *>(QStringLiteral("ipEdit"));
    QVERIFY(ipEdit);
    ipEdit->clear();
    QTest::keyClicks(ipEdit, BoardShell::boardIp());
    QCOMPARE(tab.switchConfig().ip, BoardShell::boardIp());
    // The fresh tab must differ from the bench before the sync, so the final comparison proves the
    // values came from the board.
    QVERIFY(tab.switchConfig() != m_bench);

    ModalAnswer answer({QMessageBox::Yes});
    click(tab, QStringLiteral("同步"));
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认同步"), QStringLiteral("信息")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(), QStringLiteral("同步网络配置信息完成。"));
    // After the sync the tab holds the whole bench, not only the address that was typed in.
    QCOMPARE(tab.switchConfig(), m_bench);
}

// init reset the board and this case never configures it, so the board has no copy to send: the
// sync must end in a critical box and leave the tab's bench as it was.
void TestE2eSync::neverConfiguredBoardKeepsTheTab()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ModalAnswer answer({QMessageBox::Yes});
    click(tab, QStringLiteral("同步"));

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认同步"), QStringLiteral("错误")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.shown().last().icon, QMessageBox::Critical);
    QCOMPARE(answer.texts().last(), QStringLiteral("无法从交换机同步网络配置文件。"));
    QCOMPARE(tab.switchConfig(), m_bench);
}

// After a management-IP change the board's copy still names its old
// address; a sync must not put that back into the tab, or the next configure
// would go to a board that is no longer there.
void TestE2eSync::syncKeepsTheAddressThatReachedTheBoard()
{
    SwitchConfig stale = m_bench;
    // An address other than the board's, standing for the one the board's copy names after a
    // management IP change.
    stale.ip = QStringLiteral("192.168.1.77");
    // Puts the stale configuration in place as the board's stored copy for the sync to read.
    QFile copy(QStringLiteral("/usr/local/bin/zentak/network_setup.json"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QVERIFY(copy.write(SwitchConfigJson::toText(stale)) > 0);
    copy.close();

    KelvaronWidget tab;
    auto *ipEdit = tab.findChild<QLineEdit *>(QStringLiteral("ipEdit"));
    QVERIFY(ipEdit);
    ipEdit->clear();
    QTest::keyClicks(ipEdit, BoardShell::boardIp());
    ModalAnswer answer({QMessageBox::Yes});
    click(tab, QStringLiteral("同步"));

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认同步"), QStringLiteral("信息")}), qPrintable(boxesShown(answer)));
    QCOMPARE(tab.switchConfig().ip, BoardShell::boardIp());
    QCOMPARE(ipEdit->text(), BoardShell::boardIp());
    // Everything else is the board's copy.
    SwitchConfig expected = stale;
    // Only the address is replaced, by the one the tab used to reach the board.
    expected.ip = BoardShell::boardIp();
    QCOMPARE(tab.switchConfig(), expected);
}

QTEST_MAIN(TestE2eSync)
#include "tst_e2e_sync.moc"
