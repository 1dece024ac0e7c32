// A bench built only through the editing dialogs, from the tab's own buttons
// (no JSON), configured on the sandboxed test board, with real TCP through
// its route. Also: a host name as the switch IP and a MAC that fails the MAC
// check, which configure accepts, warning about the MAC it leaves out.

#include "boardshell.h"
#include "dialogtesting.h"
#include "e2esupport.h"
#include "kelvaronsettings.h"
#include "kelvaronwidget.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "modaldialogdriver.h"
#include "networkscriptgenerator.h"
#include "switchconfigjson.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

using namespace E2e;

namespace {

// Builds DUT1's bench on a KelvaronWidget tab only through its editing dialogs, then clicks
// configure against the sandboxed board and checks the JSON on the board, the script and a real
// TCP probe through the route. buildBench queues one action per dialog in a ModalDialogDriver and
// clicks the host, veth1, eth1, product and route buttons in that order. configure queues a Yes
// for the confirmation box, while ModalAnswer and ProgressRecorder collect the boxes and progress
// steps the click produces. The second test edits the built config directly to feed a host name,
// malformed MACs and then a name that does not resolve.
const QString ScriptPath = QStringLiteral("/usr/local/bin/zentak/network_setup.sh");
const QString JsonPath = QStringLiteral("/usr/local/bin/zentak/network_setup.json");

// Matches the group box titled DUT<n> with n one-based, so dutIndex 0 finds "DUT1", and returns
// what buttonWithText finds in it; nullptr when no box has that title.
QPushButton *dutButton(KelvaronWidget &tab, int dutIndex, const QString &text)
{
    for (QGroupBox *box : tab.findChildren<QGroupBox *>()) {
        if (box->title() == QStringLiteral("DUT%1").arg(dutIndex + 1))
            return buttonWithText(box, text);
    }
    return nullptr;
}

// An action for the IP table dialog: Add n times, then Confirm.
ModalDialogDriver::Action addAndConfirm(int n)
{
    // n is captured by value because the action runs later, when the dialog opens, after
    // addAndConfirm has returned.
    return [n](QDialog *d) {
        for (int i = 0; i < n; ++i)
            DialogTesting::click(d, QStringLiteral("添加"));
        DialogTesting::click(d, QStringLiteral("确认"));
    };
}

} // namespace

class TestE2eDialogBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void benchBuiltThroughDialogsCarriesTcp();
    void hostNameAndBadMacAreConfigured();

private:
    // Builds DUT1's bench on tab with the dialogs; returns false on failure.
    void buildBench(KelvaronWidget &tab);
    void configure(KelvaronWidget &tab, ModalAnswer &answer);

    // TMPDIR points here for the whole run, so the directory must live as long as the test object.
    QTemporaryDir m_tmp;
    std::unique_ptr<Common::LogCapture> m_log;
};

void TestE2eDialogBench::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    useBoardSettings(false);
    // As an engineer sets them in the INI: host and veth addresses share the
    // PC's subnet, eth and product addresses the product's.
    KelvaronSettings *s = KelvaronSettings::instance();
    // The expected proposals in buildBench rest on these prefixes: .2 and .3 come from 192.168.10.
    // for the host side and from 192.168.20. for the product side.
    s->pcIpPrefix = QStringLiteral("192.168.10.");
    s->vethIpPrefix = QStringLiteral("192.168.10.");
    s->ethIpPrefix = QStringLiteral("192.168.20.");
    s->productIpPrefix = QStringLiteral("192.168.20.");
}

void TestE2eDialogBench::init()
{
    // A fresh capture for each test, so cleanup prints only the failing test's log.
    m_log = std::make_unique<Common::LogCapture>();
    QString why;
    QVERIFY2(resetBoard(&why), qPrintable(why));
}

void TestE2eDialogBench::cleanup()
{
    if (m_log)
        printLogIfFailed(*m_log);
    m_log.reset();
}

void TestE2eDialogBench::buildBench(KelvaronWidget &tab)
{
    tab.show();
    // The address typed here is the switch IP the built config carries and that configure later
    // uses.
    tab.findChild<QLineEdit *>(QStringLiteral("ipEdit"))->setText(BoardShell::boardIp());
    ModalAnswer boxes;
    // Actions are used in the order the dialogs open: one Add each for host, veth1 and eth1, two
    // for the product dialog, then the route dialog, where one Add plus the ticked checkbox gives
    // isEnableRoute.
    ModalDialogDriver dialogs({addAndConfirm(1), addAndConfirm(1), addAndConfirm(1), addAndConfirm(2),
                               [](QDialog *d) {
                                   DialogTesting::click(d, QStringLiteral("添加"));
                                   d->findChild<QCheckBox *>()->setChecked(true);
                                   DialogTesting::click(d, QStringLiteral("确认"));
                               }});
    buttonWithText(&tab, QStringLiteral("主机"))->click();
    dutButton(tab, 0, QStringLiteral("veth1"))->click();
    dutButton(tab, 0, QStringLiteral("eth1"))->click();
    buttonWithText(&tab, QStringLiteral("产品1"))->click();
    dutButton(tab, 0, QStringLiteral("—路由—"))->click();
    // The titles prove that each click opened exactly the expected dialog, in order.
    QCOMPARE(dialogs.titles(), QStringList({"配置主机 IP", "配置 DUT1 veth1 IP", "配置 DUT1 eth1 IP",
                                            "配置 DUT1 产品1 IP", "配置DUT1路由"}));
    QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxesShown(boxes)));

    // Each proposal skips what the bench already uses.
    const DutConfig &dut = tab.switchConfig().duts[0];
    QCOMPARE(tab.switchConfig().pc.keys(), QStringList{"192.168.10.2"});
    QCOMPARE(dut.veth.keys(), QStringList{"192.168.10.3"});
    QCOMPARE(dut.eth.keys(), QStringList{"192.168.20.2"});
    QCOMPARE(dut.product.keys(), QStringList({"192.168.20.3", "192.168.20.4"}));
    // The one route joins the host, veth1, eth1 and first product addresses proposed above.
    QCOMPARE(dut.route, (QVector<RouteEntry>{{"192.168.10.2", "192.168.10.3", "192.168.20.2", "192.168.20.3"}}));
    QVERIFY(dut.isEnableRoute);
    QVERIFY(dutButton(tab, 0, QStringLiteral("—路由—"))->toolTip().contains(QStringLiteral("192.168.20.3")));
}

void TestE2eDialogBench::configure(KelvaronWidget &tab, ModalAnswer &answer)
{
    // The Yes is queued before the click because the confirmation box opens during the click.
    answer.enqueue(QMessageBox::Yes);
    QTest::mouseClick(buttonWithText(&tab, QStringLiteral("配置")), Qt::LeftButton);
}

void TestE2eDialogBench::benchBuiltThroughDialogsCarriesTcp()
{
    KelvaronWidget tab;
    buildBench(tab);
    // A failing check inside buildBench only returns from buildBench, so the caller must stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // A copy taken before configure, so the JSON check compares against the config as built.
    const SwitchConfig bench = tab.switchConfig();

    ProgressRecorder progress;
    ModalAnswer answer;
    configure(tab, answer);
    QVERIFY2(answer.titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("提示")}),
             qPrintable(boxesShown(answer)));
    QCOMPARE(progress.errorTexts(), QStringList());
    // The board's JSON file must equal the serialised bench byte for byte.
    QCOMPARE(boardFile(JsonPath), SwitchConfigJson::toText(bench));

    QString why;
    QVERIFY2(addressHostAndProducts(bench, &why), qPrintable(why));
    const RouteEntry route = bench.duts[0].route.first();
    // Sends TCP on port 41100 through DUT1's route and expects the reply naming product1 with the
    // route's product and eth addresses.
    QCOMPARE(probeRoute(1, route, 41100), QStringLiteral("product1:192.168.20.3 192.168.20.2"));
}

void TestE2eDialogBench::hostNameAndBadMacAreConfigured()
{
    KelvaronWidget tab;
    buildBench(tab);
    if (QTest::currentTestFailed())
        return;
    // The board under a name, resolved through the sandbox's own /etc/hosts;
    // any other name is looked up only on the sandbox's loopback.
    QString why;
    QVERIFY2(boardRun(QStringLiteral("pc"),
                      QStringLiteral("echo '%1 kelvaron-board.test' >> /etc/hosts && "
                                     "rm -f /etc/resolv.conf && echo 'nameserver 127.0.0.1' > /etc/resolv.conf")
                          .arg(BoardShell::boardIp()),
                      &why),
             qPrintable(why));
    // A bad MAC as a hand-edited or synchronised file can carry one.
    SwitchConfig bench = tab.switchConfig();
    bench.ip = QStringLiteral("kelvaron-board.test");
    bench.duts[0].ethMAC = QStringLiteral("$(reboot)");
    bench.duts[0].staticArp.insert(QStringLiteral("192.168.20.9"), QStringLiteral("02:00:00:00:20:09"));
    bench.duts[0].staticArp.insert(QStringLiteral("192.168.20.8"), QStringLiteral("zz:00:00:00:20:08"));
    tab.setSwitchConfig(bench);

    ProgressRecorder progress;
    auto answer = std::make_unique<ModalAnswer>();
    configure(tab, *answer);
    QVERIFY2(answer->titles() == QStringList({QStringLiteral("确认配置"), QStringLiteral("提示")}),
             qPrintable(boxesShown(*answer)));
    answer.reset();
    QCOMPARE(progress.errorTexts(), QStringList());
    // Only the MAC warnings are kept: exactly two, ethMAC first, then the static ARP entry.
    const QStringList warnings = progress.texts().filter(QStringLiteral("[警告] MAC"));
    QCOMPARE(warnings, QStringList({QStringLiteral("[警告] MAC 地址格式不正确，未写入脚本：DUT1 ethMAC: $(reboot)"),
                                    QStringLiteral("[警告] MAC 地址格式不正确，未写入脚本：DUT1 static ARP MAC of "
                                                   "192.168.20.8: zz:00:00:00:20:08")}));
    const QByteArray script = boardFile(ScriptPath);
    // Neither rejected MAC text appears anywhere in the uploaded script.
    QVERIFY(!script.contains("$(reboot)"));
    QVERIFY(!script.contains("zz:00"));
    QByteArray neighbours;
    // On dut1 only the valid entry shows as a permanent neighbour on eth1.
    QVERIFY(boardRun(QStringLiteral("dut1"), QStringLiteral("ip neigh show nud permanent"), nullptr, &neighbours));
    QVERIFY2(neighbours.contains("192.168.20.9 dev eth1 lladdr 02:00:00:00:20:09 PERMANENT"), neighbours.constData());
    QVERIFY2(!neighbours.contains("192.168.20.8"), neighbours.constData());
    // reboot.log under BOARD_RUN is expected to be empty after the run.
    QCOMPARE(boardFile(qgetenv("BOARD_RUN") + "/reboot.log"), QByteArray());

    // A name that does not resolve fails as any unreachable board does.
    bench.ip = QStringLiteral("no-such-board.invalid");
    tab.setSwitchConfig(bench);
    ProgressRecorder failed;
    ModalAnswer failure;
    configure(tab, failure);
    const QString message = QStringLiteral("无法连接到交换机 no-such-board.invalid，请验证连接和网络配置。");
    QCOMPARE(failed.errorTexts(), QStringList({QStringLiteral("[错误] ") + message}));
    // The failure box comes second, and its text is the message without the "[错误] " prefix.
    QCOMPARE(failure.titles(), QStringList({QStringLiteral("确认配置"), QStringLiteral("配置失败")}));
    QCOMPARE(failure.texts().value(1), message);
}

QTEST_MAIN(TestE2eDialogBench)
#include "tst_e2e_dialogbench.moc"
