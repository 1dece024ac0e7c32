// Configure with autostart on against the sandboxed test board, then a
// simulated reboot that only /etc/rc.local brings the DUT network back from.

#include "autostarttexts.h"
#include "boardshell.h"
#include "e2esupport.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

using namespace E2e;

namespace {

const QString ScriptPath = QStringLiteral("/usr/local/bin/zentak/network_setup.sh");
const QList<int> ConfigureValues{0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75, 90, 90, 92, 98, 100};

// Mounts made here are private to the sandbox and seen by every remote command.
bool inSshdMounts(const QString &command, QString *why)
{
    return boardRun(QStringLiteral("board"), command, why);
}

bool boardHasSystemctl()
{
    return boardRun(QStringLiteral("board"), QStringLiteral("command -v systemctl >/dev/null 2>&1"));
}

} // namespace

class TestE2eAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void autostartSurvivesReboot();
    void autostartWithoutSystemctl();
    void cancelDuringAutostartChmod();
    void cancelDuringHostArpInstallsNothing();
    void hostArpWarningStaysToTheEnd();

private:
    void configureWithAutostart(ProgressRecorder &progress, ModalAnswer &answer);
    void checkTraffic(quint16 firstPort);
    void checkRcLocal();

    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
    SwitchConfig m_bench;
    bool m_systemctlHidden = false;
};

void TestE2eAutostart::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());

    useBoardSettings(true);

    m_bench = loadBench(QStringLiteral("reference_bench.json"));
    QCOMPARE(m_bench.ip, BoardShell::boardIp());
    QString why;
    QVERIFY2(addressHostAndProducts(m_bench, &why), qPrintable(why));
}

void TestE2eAutostart::init()
{
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    QVERIFY2(resetBoard(&why), qPrintable(why));
}

void TestE2eAutostart::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
    if (m_systemctlHidden) {
        QString why;
        QVERIFY2(inSshdMounts(QStringLiteral("umount -l /usr/bin"), &why), qPrintable(why));
        m_systemctlHidden = false;
    }
    QCOMPARE(tempLeftovers(), QStringList());
}

void TestE2eAutostart::configureWithAutostart(ProgressRecorder &progress, ModalAnswer &answer)
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    tab.show();
    QPushButton *button = buttonWithText(&tab, QStringLiteral("配置"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    // Autostart reports for both workflows: no "网络配置完成" box of its own.
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("设置完成")}), qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(),
             QStringLiteral("交换机网络配置脚本已设置为开机自启动。\n系统重启后将自动加载网络配置。"));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values().mid(0, ConfigureValues.size()), ConfigureValues);
}

void TestE2eAutostart::checkRcLocal()
{
    const QFileInfo rcLocal(QStringLiteral("/etc/rc.local"));
    QVERIFY(rcLocal.isExecutable());
    const QString text = QString::fromUtf8(boardFile(QStringLiteral("/etc/rc.local")));
    QCOMPARE(text, buildRcLocal(ScriptPath));
    QCOMPARE(text.count(ScriptPath), 3);
    const QFileInfo link(QStringLiteral("/etc/rc.d/rc.local"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), QStringLiteral("/etc/rc.local"));
}

void TestE2eAutostart::checkTraffic(quint16 firstPort)
{
    quint16 port = firstPort;
    for (int i = 0; i < DUT_COUNT; ++i) {
        for (const RouteEntry &route : m_bench.duts[static_cast<std::size_t>(i)].route) {
            const QString expected = QStringLiteral("product%1:%2 %3").arg(i + 1).arg(route.productIP, route.ethIP);
            QCOMPARE(probeRoute(i + 1, route, port++), expected);
        }
    }
}

void TestE2eAutostart::autostartSurvivesReboot()
{
    if (!boardHasSystemctl())
        QSKIP("this board has no systemctl; autostartWithoutSystemctl covers that case");

    const Common::LogCapture &log = *m_log;
    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configureWithAutostart(progress, answer);

    // The sandbox has systemctl but no running systemd: the unit is written,
    // enabling it fails and is only logged, the fallback link still comes.
    const QString unitPath = QStringLiteral("/etc/systemd/system/rc-local.service");
    QCOMPARE(QString::fromUtf8(boardFile(unitPath)), buildRcLocalUnit());
    const bool enabled = boardRun(QStringLiteral("board"), QStringLiteral("systemctl is-enabled rc-local.service"));
    QList<int> expected{0, 10, 20, 30, 40, 50, 55, 60, 65, 70, 80, 86, 97, 99, 100};
    if (!enabled) {
        expected.removeOne(80);
        bool logged = false;
        for (const Common::LogLine &line : log.lines())
            logged = logged || (line.level == 3 && line.text.rfind("SSH command failed. Command: 'systemctl daemon-reload", 0) == 0);
        QVERIFY(logged);
    }
    QCOMPARE(progress.values().mid(ConfigureValues.size()), expected);
    QVERIFY(progress.texts().contains(QStringLiteral("[自启动] 检测到 systemd 系统")));
    checkRcLocal();
    checkTraffic(42000);

    // Reboot: the DUT namespaces, their veths and rules are gone and the
    // ports are back on the board. The PC keeps its pinned entries.
    QString why;
    QVERIFY2(tearDownDutNetwork(&why), qPrintable(why));
    const RouteEntry firstRoute = m_bench.duts[0].route.first();
    QVERIFY(probeRoute(1, firstRoute, 42100, 1500).startsWith(QStringLiteral("error:")));

    // What the boot runs.
    QByteArray out;
    QVERIFY2(boardRun(QStringLiteral("board"), QStringLiteral("/etc/rc.local"), &why, &out, 180000), qPrintable(why));
    QVERIFY(out.contains("Network configuration loaded successfully."));
    checkTraffic(42200);
}

void TestE2eAutostart::autostartWithoutSystemctl()
{
    // Hide systemctl from every remote command, as on a board without systemd.
    QString why;
    m_systemctlHidden = inSshdMounts(QStringLiteral("mkdir -p /run/h5-nosystemd/upper /run/h5-nosystemd/work && "
                                                    "mount -t overlay overlay -o lowerdir=/usr/bin,"
                                                    "upperdir=/run/h5-nosystemd/upper,workdir=/run/h5-nosystemd/work "
                                                    "/usr/bin"),
                                     &why);
    QVERIFY2(m_systemctlHidden, qPrintable(why));
    QVERIFY2(inSshdMounts(QStringLiteral("rm -f /usr/bin/systemctl"), &why), qPrintable(why));

    ProgressRecorder progress;
    ModalAnswer answer({QMessageBox::Yes});
    configureWithAutostart(progress, answer);

    QCOMPARE(progress.values().mid(ConfigureValues.size()), QList<int>({0, 10, 20, 30, 40, 50, 55, 60, 65, 86, 97, 99, 100}));
    QVERIFY(!progress.texts().contains(QStringLiteral("[自启动] 检测到 systemd 系统")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/systemd/system/rc-local.service")));
    checkRcLocal();
}

void TestE2eAutostart::cancelDuringAutostartChmod()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    tab.show();
    ProgressRecorder progress;
    // Pressed while chmod runs: handled when the chmod reports its end.
    progress.cancelAfter(QStringLiteral("[自启动] 设置执行权限完成"));
    ModalAnswer answer({QMessageBox::Yes});
    QTest::mouseClick(buttonWithText(&tab, QStringLiteral("配置")), Qt::LeftButton);

    // The next check ends the run, and says what is on the board now.
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("已取消")}),
             qPrintable(boxesShown(answer)));
    QCOMPARE(answer.shown().last().icon, QMessageBox::Warning);
    QVERIFY(answer.texts().last().startsWith(QStringLiteral("已取消：开机自启动未设置完成\n\n已完成：\n• 网络配置\n"
                                                            "• 写入 /etc/rc.local\n• 设置 /etc/rc.local 的执行权限")));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values().mid(ConfigureValues.size()), QList<int>({0, 10, 20, 30, 40, 50, 55, 60}));
    QVERIFY(QFileInfo(QStringLiteral("/etc/rc.local")).isExecutable());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/systemd/system/rc-local.service")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/rc.d/rc.local")));
}

// A cancel pressed while the host ARP step runs (a pkexec prompt can keep it
// for half a minute) is seen once that step ends: nothing is installed for
// boot, and the user is told what the board and the PC now hold.
void TestE2eAutostart::cancelDuringHostArpInstallsNothing()
{
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    tab.show();
    ProgressRecorder progress;
    progress.cancelAfter(QStringLiteral("[信息] 正在配置主机PC的ARP表..."));
    ModalAnswer answer({QMessageBox::Yes});
    QTest::mouseClick(buttonWithText(&tab, QStringLiteral("配置")), Qt::LeftButton);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("已取消")}),
             qPrintable(boxesShown(answer)));
    QCOMPARE(answer.texts().last(),
             QStringLiteral("已取消：网络配置脚本已执行完成\n\n已完成：\n• 上传网络配置文件和脚本\n• 执行网络配置脚本\n"
                            "• 配置主机PC的ARP表\n\n未执行：\n• 设置开机自启动"));
    QCOMPARE(progress.errorTexts(), QStringList());
    QCOMPARE(progress.values(), QList<int>({0, 5, 10, 15, 20, 25, 35, 45, 50, 60, 65, 70, 75, 90, 90, 92, 98}));
    QVERIFY(!progress.texts().contains(QStringLiteral("[自启动] 正在连接到交换机 192.168.1.120...")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/rc.local")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/rc.d/rc.local")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/systemd/system/rc-local.service")));
}

// The host ARP warning of the configure run must still be in view when the
// autostart run after it ends, and its final box must mention it.
void TestE2eAutostart::hostArpWarningStaysToTheEnd()
{
    EmptyNeighbourListing emptyTable;
    QVERIFY(emptyTable.isActive());
    const QString warning = QStringLiteral("[警告] ARP验证失败，但配置可能已成功");
    KelvaronWidget tab;
    tab.setSwitchConfig(m_bench);
    tab.show();
    ProgressRecorder progress;
    QString outputAtEnd;
    progress.onStep = [&outputAtEnd](const Step &step, KelvaronDUTConfig *config) {
        if (step.text == QStringLiteral("[自启动] 网络配置脚本已设置为开机自启动"))
            outputAtEnd = dialogOutput(config);
    };
    ModalAnswer answer({QMessageBox::Yes});
    QTest::mouseClick(buttonWithText(&tab, QStringLiteral("配置")), Qt::LeftButton);

    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("设置完成")}),
             qPrintable(boxesShown(answer)));
    QVERIFY(progress.texts().contains(warning));
    QVERIFY2(outputAtEnd.contains(warning), qPrintable(outputAtEnd));
    QVERIFY2(answer.texts().last().contains(QStringLiteral("ARP验证失败")), qPrintable(answer.texts().last()));
    QVERIFY(answer.texts().last().startsWith(
        QStringLiteral("交换机网络配置脚本已设置为开机自启动。\n系统重启后将自动加载网络配置。")));
    checkRcLocal();
}

QTEST_MAIN(TestE2eAutostart)
#include "tst_e2e_autostart.moc"
