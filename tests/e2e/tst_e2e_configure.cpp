// The configure click of a test-bench tab against the sandboxed test board:
// what the board and the PC hold afterwards, the traffic that passes, and the
// ways the workflow stops.

#include "boardshell.h"
#include "e2esupport.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"
#include "switchconfigjson.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

using namespace E2e;

namespace {

const QString ScriptPath = QStringLiteral("/usr/local/bin/zentak/network_setup.sh");
const QString JsonPath = QStringLiteral("/usr/local/bin/zentak/network_setup.json");

// veth MAC per vethIP as "ip neigh show" lists the pinned entries of the pc.
QMap<QString, QString> pinnedEntries()
{
    QMap<QString, QString> out;
    QByteArray listing;
    if (!boardRun(QStringLiteral("pc"), QStringLiteral("ip neigh show nud permanent"), nullptr, &listing))
        return out;
    for (const QString &line : QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int at = f.indexOf(QStringLiteral("lladdr"));
        if (!f.isEmpty() && at > 0 && at + 1 < f.size())
            out.insert(f.first(), f.at(at + 1));
    }
    return out;
}

} // namespace

class TestE2eConfigure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configuresReferenceBench();
    void unreachableBoard();
    void failingScript();
    void jsonNotWritten();
    void jsonUploadFails();
    void cancelDuringUpload();
    void cancelBeforeScriptRuns();
    void unsafeValuesAreRefused();
    void hostArpWarningInTheFinalBox();

private:
    void configure(KelvaronWidget &tab);

    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
    SwitchConfig m_bench;
};

void TestE2eConfigure::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    // A private temporary folder, so leftovers of the workflow are visible.
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());

    useBoardSettings(false);

    m_bench = loadBench(QStringLiteral("reference_bench.json"));
    QCOMPARE(m_bench.ip, BoardShell::boardIp());
    QCOMPARE(m_bench.duts[0].route.size(), 2);
    QString why;
    QVERIFY2(addressHostAndProducts(m_bench, &why), qPrintable(why));
}

void TestE2eConfigure::init()
{
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    QVERIFY2(resetBoard(&why), qPrintable(why));
}

void TestE2eConfigure::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
    QCOMPARE(tempLeftovers(), QStringList());
}

void TestE2eConfigure::configure(KelvaronWidget &tab)
{
    tab.show();
    QPushButton *button = buttonWithText(&tab, QStringLiteral("配置"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestE2eConfigure::configuresReferenceBench()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("提示")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(), QStringLiteral("网络配置完成"));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75, 90, 90, 92, 98, 100}));

    // The board holds exactly what an export and the generator produce.
    QCOMPARE(boardFile(JsonPath), SwitchConfigJson::toText(m_bench));
    NetworkScriptGenerator generator;
    QCOMPARE(QString::fromUtf8(boardFile(ScriptPath)), generator.generateNetworkScript(m_bench, true));
    QVERIFY(QFileInfo(ScriptPath).isExecutable());

    // The IRQ section ran on the board's fake IRQ lines, which init() set
    // back to 0-3: eth1's two go to CPU 1, eth3's and eth6's to theirs, and
    // the other device's line is left alone.
    QByteArray affinity;
    QVERIFY(boardRun(QStringLiteral("board"),
                     QStringLiteral("cd /proc/irq && cat 141/smp_affinity_list 142/smp_affinity_list "
                                    "143/smp_affinity_list 146/smp_affinity_list 199/smp_affinity_list"),
                     nullptr, &affinity));
    QCOMPARE(affinity, QByteArray("1\n1\n3\n6\n0-3\n"));

    // Every route's vethIP is pinned to its DUT's veth MAC on the PC.
    const QMap<QString, QString> pinned = pinnedEntries();
    for (const DutConfig &dut : m_bench.duts) {
        for (const RouteEntry &route : dut.route)
            QCOMPARE(pinned.value(route.vethIP), generator.vethMacTable().value(dut.vethInterface));
    }

    // Each route carries real traffic to its product, which sees the DUT's ethIP.
    quint16 port = 41000;
    for (int i = 0; i < DUT_COUNT; ++i) {
        for (const RouteEntry &route : m_bench.duts[static_cast<std::size_t>(i)].route) {
            const QString expected = QStringLiteral("product%1:%2 %3").arg(i + 1).arg(route.productIP, route.ethIP);
            QCOMPARE(probeRoute(i + 1, route, port++), expected);
        }
    }
}

void TestE2eConfigure::unreachableBoard()
{
    // An address of the sandbox's own subnet where no board answers.
    KelvaronWidget tab;
    SwitchConfig bench = m_bench;
    bench.ip = QStringLiteral("192.168.1.99");
    tab.setSwitchConfig(bench);
    const int connections = sshConnectionCount();
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    const QString message = QStringLiteral("无法连接到交换机 192.168.1.99，请验证连接和网络配置。");
    QCOMPARE(progress.values(), QList<int>({0, 5}));
    QCOMPARE(progress.errorTexts(), QStringList({QStringLiteral("[错误] ") + message}));
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.shown().last().icon, QMessageBox::Critical);
    QCOMPARE(answer.texts().last(), message);
    QCOMPARE(sshConnectionCount(), connections);
    QCOMPARE(QDir(QStringLiteral("/usr/local/bin/zentak")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestE2eConfigure::failingScript()
{
    // A multicast address cannot be given to an Ethernet port, so the
    // script's "ip link set ... address" fails and set -e ends it there.
    SwitchConfig bench = m_bench;
    bench.duts[0].ethMAC = QStringLiteral("01:00:5e:00:00:01");
    KelvaronWidget tab;
    tab.setSwitchConfig(bench);
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    // The status the board itself gives for the uploaded script.
    const int status = boardStatus(QStringLiteral("board"), QStringLiteral("bash ") + ScriptPath);
    QVERIFY(status > 0);

    const QString stepMessage = QStringLiteral("执行关键操作 'bash %1' 失败。返回码: %2").arg(ScriptPath).arg(status);
    const QString workflowMessage = QStringLiteral("在交换机 192.168.1.120 上执行网络配置脚本失败。");
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败"), QStringLiteral("配置失败")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().mid(1), QStringList({stepMessage, workflowMessage}));
    QCOMPARE(progress.errorTexts(),
             QStringList({QStringLiteral("[错误] ") + stepMessage, QStringLiteral("[错误] ") + workflowMessage}));
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75}));

    // Nothing is rolled back: both files stay on the board.
    QCOMPARE(boardFile(JsonPath), SwitchConfigJson::toText(bench));
    QCOMPARE(QString::fromUtf8(boardFile(ScriptPath)), NetworkScriptGenerator().generateNetworkScript(bench, true));
}

void TestE2eConfigure::jsonNotWritten()
{
    // A temporary "folder" that is a plain file: the JSON copy cannot be made.
    const QString blocker = m_tmp.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TMPDIR", blocker.toUtf8());

    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    QVERIFY(QFile::remove(blocker));

    const QString message = QStringLiteral("生成临时网络配置文件失败。");
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败")}),
             qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(), message);
    QCOMPARE(progress.errorTexts(), QStringList({QStringLiteral("[错误] ") + message}));
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25}));
    QCOMPARE(QDir(QStringLiteral("/usr/local/bin/zentak")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestE2eConfigure::jsonUploadFails()
{
    // The board's folder for the files is a plain file.
    QString why;
    QVERIFY2(boardRun(QStringLiteral("board"),
                      QStringLiteral("rmdir /usr/local/bin/zentak && touch /usr/local/bin/zentak"), &why),
             qPrintable(why));

    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    const QString message = QStringLiteral("上传网络配置文件到交换机失败。");
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败")}),
             qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(), message);
    QCOMPARE(progress.errorTexts(), QStringList({QStringLiteral("[错误] ") + message}));
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35}));
    // cleanup() checks that the JSON copy did not outlive the failed upload.
}

void TestE2eConfigure::cancelDuringUpload()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    progress.cancelAfter(QStringLiteral("[信息] 正在上传网络配置文件..."));
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    // The upload that had started finishes, the script is still uploaded, and
    // the run stops at the next check: no box, no error line, nothing run.
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置")}), qPrintable(boxesShown(answer)));
    QCOMPARE(progress.errorTexts(), QStringList());
    QVERIFY(progress.texts().contains(QStringLiteral("[信息] 用户取消了配置操作")));
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50}));
    QCOMPARE(boardFile(JsonPath), SwitchConfigJson::toText(m_bench));
    QVERIFY(!boardFile(ScriptPath).isEmpty());
    QByteArray namespaces;
    QVERIFY(boardRun(QStringLiteral("board"), QStringLiteral("ip netns list"), nullptr, &namespaces));
    QVERIFY2(!namespaces.contains("dut1"), namespaces.constData());
}

void TestE2eConfigure::cancelBeforeScriptRuns()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    // Pressed while chmod runs, the click is handled when chmod reports its
    // end: the script is never started, and a run the user stopped is not
    // reported as a failed one.
    progress.cancelAfter(QStringLiteral("[信息] 设置执行权限完成"));
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置")}), qPrintable(boxesShown(answer)));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70}));
    QVERIFY(QFileInfo(ScriptPath).isExecutable());
    QByteArray namespaces;
    QVERIFY(boardRun(QStringLiteral("board"), QStringLiteral("ip netns list"), nullptr, &namespaces));
    QVERIFY2(!namespaces.contains("dut1"), namespaces.constData());
}

void TestE2eConfigure::unsafeValuesAreRefused()
{
    SwitchConfig bench = m_bench;
    bench.duts[1].product.insert(QStringLiteral("192.168.20.9;reboot"), IpEntry());
    bench.duts[3].staticArp.insert(QStringLiteral("$(reboot)"), QStringLiteral("02:00:00:00:00:04"));
    const QStringList unsafe = unsafeScriptValues(bench);
    QCOMPARE(unsafe.size(), 2);

    KelvaronWidget tab;
    tab.setSwitchConfig(bench);
    const int connections = sshConnectionCount();
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.shown().last().icon, QMessageBox::Critical);
    for (const QString &finding : unsafe)
        QVERIFY2(answer.texts().last().contains(finding), qPrintable(answer.texts().last()));
    QCOMPARE(progress.values(), QList<int>({0}));
    QCOMPARE(progress.errorTexts().size(), 1);
    QCOMPARE(sshConnectionCount(), connections);
    QCOMPARE(QDir(QStringLiteral("/usr/local/bin/zentak")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

// Without autostart the run ends with the "提示" box: when the host ARP
// entries could not be verified, that box says so too.
void TestE2eConfigure::hostArpWarningInTheFinalBox()
{
    EmptyNeighbourListing emptyTable;
    QVERIFY(emptyTable.isActive());
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configure(tab);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("提示")}), qPrintable(boxesShown(answer)));
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75, 90, 90, 92, 95, 100}));
    QVERIFY(progress.texts().contains(QStringLiteral("[警告] ARP验证失败，但配置可能已成功")));
    QVERIFY(answer.texts().last().startsWith(QStringLiteral("网络配置完成")));
    QVERIFY2(answer.texts().last().contains(QStringLiteral("ARP验证失败")), qPrintable(answer.texts().last()));
}

QTEST_MAIN(TestE2eConfigure)
#include "tst_e2e_configure.moc"
