// The IP table dialog driven through its real widgets: titles and column
// rules per list kind, free-address proposals, the validation walk (first
// failing row, 1-based), and what Remove, Clear and Confirm do to the routes.

#include "dialogtesting.h"
#include "kelvaronipdialog.h"
#include "kelvaronsettings.h"
#include "modalanswer.h"
#include "modaldialogdriver.h"

#include <QLineEdit>
#include <QtTest>

using namespace DialogTesting;

namespace {

// Addresses used by routedBench, each in one list kind: H1 and H2 in the host list, V1 in veth, E1
// in eth, and P1 and P2 in product. Each lies inside the prefix init sets for its kind.
const QString H1 = QStringLiteral("192.168.1.2");
const QString H2 = QStringLiteral("192.168.1.3");
const QString V1 = QStringLiteral("192.168.10.2");
const QString E1 = QStringLiteral("192.168.20.2");
const QString P1 = QStringLiteral("192.168.68.9");
const QString P2 = QStringLiteral("192.168.68.10");

// Host list H1, H2; DUT1 and DUT3 route from H1, DUT1 also from H2 to P2.
SwitchConfig routedBench()
{
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    c.pc.insert(H1, IpEntry());
    c.pc.insert(H2, IpEntry());
    for (int i : {0, 2}) {
        DutConfig &d = c.duts[static_cast<std::size_t>(i)];
        // IpEntry holds the VLAN ID, ipPort and subnet length in that order, as layoutPerKind and
        // confirmStoresWhatTheKindAllows read them back.
        d.veth.insert(V1, IpEntry{100, 0, 24});
        d.eth.insert(E1, IpEntry());
        d.product.insert(P1, IpEntry());
        d.product.insert(P2, IpEntry());
        // A route names one address from each list in the order host, veth, eth, product, which is
        // also the order the route report in confirmReportsInvalidRoutesInOneBox prints.
        d.route.append({H1, V1, E1, P1});
        d.isEnableRoute = true;
    }
    c.duts[0].route.append({H2, V1, E1, P2});
    // Only DUT1 gets a static ARP entry, keyed by P1, so the rename case can check that it moves.
    c.duts[0].staticArp.insert(P1, QStringLiteral("02:00:00:00:68:09"));
    return c;
}

} // namespace

class TestKelvaronIPDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void layoutPerKind_data();
    void layoutPerKind();
    void addProposesTheFirstFreeAddress();
    void addRefusesWhenThePrefixIsFull();
    void typedAddressOfAnotherListPasses();
    void validationStopsAtFirstFailingRow_data();
    void validationStopsAtFirstFailingRow();
    void vlanCellIsChecked_data();
    void vlanCellIsChecked();
    void switchIpConflictAsks_data();
    void switchIpConflictAsks();
    void confirmStoresWhatTheKindAllows();
    void removeDeletesRoutesAtOnce();
    void clearAsksAndDeletesRoutes();
    void renameRewritesRoutesAndMovesTheProductMac();
    void exchangeSwapsRoutes();
    void confirmReportsInvalidRoutesInOneBox();
    void advancedOpensTheLinkLayerDialog();
};

void TestKelvaronIPDialog::init()
{
    // Add proposals come from these prefixes, and every case starts with the same ones.
    KelvaronSettings *s = KelvaronSettings::instance();
    s->pcIpPrefix = QStringLiteral("192.168.1.");
    s->vethIpPrefix = QStringLiteral("192.168.10.");
    s->ethIpPrefix = QStringLiteral("192.168.20.");
    s->productIpPrefix = QStringLiteral("192.168.68.");
}

void TestKelvaronIPDialog::layoutPerKind_data()
{
    QTest::addColumn<int>("dut");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("vlanEditable");
    QTest::addColumn<bool>("subnetEditable");
    QTest::addColumn<bool>("advanced");
    // dut -1 selects the host list, which belongs to no DUT; the other titles number DUTs from 1,
    // so index 1 is DUT2.
    QTest::newRow("host") << -1 << int(PC) << "配置主机 IP" << false << false << false;
    QTest::newRow("veth of DUT2") << 1 << int(VETH) << "配置 DUT2 veth2 IP" << true << false << false;
    // Only the eth list allows editing both VLAN and subnet, and only it shows the advanced
    // button.
    QTest::newRow("eth of DUT5") << 4 << int(ETH) << "配置 DUT5 eth5 IP" << true << true << true;
    QTest::newRow("product of DUT1") << 0 << int(PRODUCT) << "配置 DUT1 产品1 IP" << false << false << false;
}

void TestKelvaronIPDialog::layoutPerKind()
{
    QFETCH(int, dut);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(bool, vlanEditable);
    QFETCH(bool, subnetEditable);
    QFETCH(bool, advanced);

    SwitchConfig c;
    IpEntry stored{7, 0, 16};
    // The same stored entry {7, 0, 16} goes into whichever list the row names, so any difference
    // in the table comes from the kind alone.
    if (kind == PC)
        c.pc.insert(H1, stored);
    else if (kind == VETH)
        c.duts[static_cast<std::size_t>(dut)].veth.insert(H1, stored);
    else if (kind == ETH)
        c.duts[static_cast<std::size_t>(dut)].eth.insert(H1, stored);
    else
        c.duts[static_cast<std::size_t>(dut)].product.insert(H1, stored);
    KelvaronIPDialog dialog(dut, static_cast<KelvaronDUTType>(kind), &c);

    QCOMPARE(dialog.windowTitle(), title);
    QTableWidget *t = table(&dialog);
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(cell(t, 0, 0), H1);
    // A non-editable VLAN column shows 0 even though 7 is stored.
    QCOMPARE(cell(t, 0, 1), vlanEditable ? QStringLiteral("7") : QStringLiteral("0"));
    QCOMPARE(bool(t->item(0, 1)->flags() & Qt::ItemIsEditable), vlanEditable);
    QCOMPARE(combo(t, 0, 2)->currentData().toInt(), 16);
    QCOMPARE(combo(t, 0, 2)->isEnabled(), subnetEditable);
    // isVisibleTo is used because the dialog is never shown, so isVisible would be false for every
    // kind.
    QCOMPARE(button(&dialog, QStringLiteral("高级"))->isVisibleTo(&dialog), advanced);
}

void TestKelvaronIPDialog::addProposesTheFirstFreeAddress()
{
    // .2 in the table, .3 in another DUT's veth list, .4 the switch IP.
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.10.4");
    c.duts[0].veth.insert(QStringLiteral("192.168.10.2"), IpEntry());
    c.duts[4].veth.insert(QStringLiteral("192.168.10.3"), IpEntry());
    KelvaronIPDialog dialog(0, VETH, &c);
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QTableWidget *t = table(&dialog);
    // Worked example: the first Add skips .2, .3 and .4 and proposes .5; the second Add also skips
    // .5, which is now in the table, and proposes .6.
    QCOMPARE(column(t, 0), QStringList({"192.168.10.2", "192.168.10.5", "192.168.10.6"}));
    QCOMPARE(cell(t, 2, 1), QStringLiteral("0"));
    // New rows get VLAN 0 and /24.
    QCOMPARE(combo(t, 2, 2)->currentData().toInt(), 24);
    QVERIFY(answer.shown().isEmpty());
    // The model changes only on Confirm.
    QCOMPARE(c.duts[0].veth.keys(), QStringList{"192.168.10.2"});
}

void TestKelvaronIPDialog::addRefusesWhenThePrefixIsFull()
{
    SwitchConfig c;
    // The 253 addresses .2 through .254 in DUT2's product list use up every candidate under the
    // prefix, even though the dialog edits DUT1's list.
    for (int n = 2; n <= 254; ++n)
        c.duts[1].product.insert(QStringLiteral("192.168.68.%1").arg(n), IpEntry());
    KelvaronIPDialog dialog(0, PRODUCT, &c);
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("无法添加")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("无法生成唯一的IP地址，请检查默认IP前缀或网络段是否已满。")});
    // A refused Add leaves no row behind.
    QCOMPARE(table(&dialog)->rowCount(), 0);
}

void TestKelvaronIPDialog::typedAddressOfAnotherListPasses()
{
    // Only duplicates within the table are refused.
    SwitchConfig c;
    c.duts[3].eth.insert(QStringLiteral("192.168.20.7"), IpEntry());
    KelvaronIPDialog dialog(0, ETH, &c);
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    // Add proposes a free address, and typing replaces it with the one DUT4 already uses.
    type(table(&dialog), 0, 0, QStringLiteral("192.168.20.7"));
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY(answer.shown().isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(c.duts[0].eth.keys(), QStringList{"192.168.20.7"});
}

void TestKelvaronIPDialog::validationStopsAtFirstFailingRow_data()
{
    QTest::addColumn<QStringList>("ips");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // An IP of only spaces counts as empty, so row 2 fails before row 3 is checked.
    QTest::newRow("empty IP in row 2") << QStringList{"192.168.10.2", "  ", "192.168.10.4"} << "数据无效"
                                       << "第 2 行的IP地址不能为空。";
    QTest::newRow("octet out of range") << QStringList{"192.168.10.256"} << "输入错误"
                                        << "第 1 行的IP地址 '192.168.10.256' 格式不正确。";
    // iproute2 would read 010 as octal and put 192.168.8.1 on the board.
    QTest::newRow("leading zero") << QStringList{"192.168.10.2", "192.168.010.1"} << "输入错误"
                                  << "第 2 行的IP地址 '192.168.010.1' 格式不正确。";
    QTest::newRow("shell text") << QStringList{"192.168.10.2; reboot"} << "输入错误"
                                << "第 1 行的IP地址 '192.168.10.2; reboot' 格式不正确。";
    // The duplicate message names the address but gives no row.
    QTest::newRow("row 3 repeats row 1") << QStringList{"192.168.10.2", "192.168.10.3", "192.168.10.2"}
                                         << "输入冲突" << "IP地址 '192.168.10.2' 在当前列表中重复。";
    // Row 2 fails on format before the empty row 3 is reached.
    QTest::newRow("first failing row wins") << QStringList{"192.168.10.2", "bad", ""} << "输入错误"
                                            << "第 2 行的IP地址 'bad' 格式不正确。";
}

void TestKelvaronIPDialog::validationStopsAtFirstFailingRow()
{
    QFETCH(QStringList, ips);
    QFETCH(QString, title);
    QFETCH(QString, text);
    SwitchConfig c = routedBench();
    const SwitchConfig before = c;
    KelvaronIPDialog dialog(0, VETH, &c);
    ModalAnswer answer;
    QTableWidget *t = table(&dialog);
    // DUT1's veth list starts with one row, V1, which the first address overwrites; Add appends
    // rows only beyond that.
    for (int i = 0; i < ips.size(); ++i) {
        if (i >= t->rowCount())
            QVERIFY(click(&dialog, QStringLiteral("添加")));
        type(t, i, 0, ips.at(i));
    }
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(answer.titles(), QStringList{title});
    QCOMPARE(answer.texts(), QStringList{text});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
    // The whole SwitchConfig must equal the copy taken before the dialog opened, so nothing is
    // stored in part.
    QCOMPARE(c, before);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestKelvaronIPDialog::vlanCellIsChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The accepted range is 0 to 4094. A refused value sets the cell to 0, not back to the stored
    // 5, and its box appears as soon as the value is typed, before Confirm.
    QTest::newRow("4095") << "4095" << "0";
    QTest::newRow("-1") << "-1" << "0";
    QTest::newRow("text") << "abc" << "0";
    QTest::newRow("4094") << "4094" << "4094";
    QTest::newRow("0") << "0" << "0";
}

void TestKelvaronIPDialog::vlanCellIsChecked()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    SwitchConfig c;
    c.duts[0].veth.insert(V1, IpEntry{5, 0, 24});
    KelvaronIPDialog dialog(0, VETH, &c);
    ModalAnswer answer;
    type(table(&dialog), 0, 1, typed);
    QCOMPARE(cell(table(&dialog), 0, 1), kept);
    if (typed == kept) {
        QVERIFY(answer.shown().isEmpty());
    } else {
        QCOMPARE(answer.titles(), QStringList{QStringLiteral("输入无效")});
        QCOMPARE(answer.texts(), QStringList{QStringLiteral("VLAN ID必须是0-4094之间的整数。")});
    }
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    // Confirm stores the value the cell kept, which is 4094 or 0.
    QCOMPARE(int(c.duts[0].veth.value(V1).vlanID), kept.toInt());
}

void TestKelvaronIPDialog::switchIpConflictAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored");
    QTest::newRow("No stores nothing") << int(QMessageBox::No) << false;
    // Return stores nothing, just as No does; switchIpConflictAsks also checks that No is the
    // default button.
    QTest::newRow("Return stores nothing") << int(ModalAnswer::PressReturn) << false;
    QTest::newRow("Yes stores it") << int(QMessageBox::Yes) << true;
}

void TestKelvaronIPDialog::switchIpConflictAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, stored);
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    KelvaronIPDialog dialog(-1, PC, &c);
    ModalAnswer boxes({static_cast<QMessageBox::StandardButton>(answer)});
    // The host list is empty, so Add creates row 0, which is then overwritten with the switch's
    // own address.
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    type(table(&dialog), 0, 0, c.ip);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("警告")});
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("IP地址 '192.168.1.120' 与交换机管理IP冲突，是否确认要这样配置？")});
    QCOMPARE(boxes.shown().first().defaultButton, QMessageBox::No);
    // Only Yes puts the address into the host list.
    QCOMPARE(c.pc.contains(c.ip), stored);
}

void TestKelvaronIPDialog::confirmStoresWhatTheKindAllows()
{
    // The product list shows VLAN 0 whatever is stored and keeps the stored
    // subnet; an unknown subnet is shown and stored as /24; ipPort becomes 0.
    SwitchConfig c;
    c.duts[2].product.insert(P1, IpEntry{12, 80, 16});
    c.duts[2].product.insert(P2, IpEntry{0, 0, 8});
    KelvaronIPDialog dialog(2, PRODUCT, &c);
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY(answer.shown().isEmpty());
    // P1 keeps /16 but loses VLAN 12 and port 80; P2's /8 becomes /24.
    QCOMPARE(c.duts[2].product.value(P1), (IpEntry{0, 0, 16}));
    QCOMPARE(c.duts[2].product.value(P2), (IpEntry{0, 0, 24}));

    // In the eth list VLAN and subnet are the user's.
    c.duts[2].eth.insert(E1, IpEntry());
    KelvaronIPDialog eth(2, ETH, &c);
    type(table(&eth), 0, 1, QStringLiteral("300"));
    // Combo index 1 is /16, as the stored result shows.
    combo(table(&eth), 0, 2)->setCurrentIndex(1);
    QVERIFY(click(&eth, QStringLiteral("确认")));
    // The typed VLAN 300 is kept, and the port is still 0.
    QCOMPARE(c.duts[2].eth.value(E1), (IpEntry{300, 0, 16}));
}

void TestKelvaronIPDialog::removeDeletesRoutesAtOnce()
{
    SwitchConfig c = routedBench();
    KelvaronIPDialog dialog(-1, PC, &c);
    // Answers are given in order: Ok for the no-row notice, No for the first delete question and
    // Yes for the second.
    ModalAnswer answer({QMessageBox::Ok, QMessageBox::No, QMessageBox::Yes});
    QVERIFY(click(&dialog, QStringLiteral("删除")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先选择要删除的行。")});

    QTableWidget *t = table(&dialog);
    t->setCurrentCell(0, 0);
    QVERIFY(click(&dialog, QStringLiteral("删除")));
    QCOMPARE(answer.texts().last(),
             QStringLiteral("确定要删除IP 192.168.1.2 吗?\n\n注意：任何使用此IP的路由规则也将被删除。"));
    QCOMPARE(answer.shown().last().defaultButton, QMessageBox::No);
    // After No, the rows and routes are unchanged.
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(c.duts[0].route.size(), 2);

    QVERIFY(click(&dialog, QStringLiteral("删除")));
    QCOMPARE(column(t, 0), QStringList{H2});
    // Both DUTs lose the routes from H1 at once, though nothing is confirmed.
    dialog.reject();
    QCOMPARE(c.duts[0].route, (QVector<RouteEntry>{{H2, V1, E1, P2}}));
    QCOMPARE(c.duts[2].route, QVector<RouteEntry>());
    // The host list still holds H1 because Reject stores nothing, even though the routes are
    // already gone.
    QCOMPARE(c.pc.keys(), QStringList({H1, H2}));
}

void TestKelvaronIPDialog::clearAsksAndDeletesRoutes()
{
    {
        SwitchConfig empty;
        KelvaronIPDialog nothing(0, PRODUCT, &empty);
        ModalAnswer first;
        QVERIFY(click(&nothing, QStringLiteral("清空")));
        // An empty list shows only a notice and asks no confirmation question.
        QCOMPARE(first.texts(), QStringList{QStringLiteral("列表已经为空。")});
    }

    SwitchConfig c = routedBench();
    KelvaronIPDialog dialog(0, PRODUCT, &c);
    // No on the first click leaves rows and routes as they were; Yes on the second click clears
    // them.
    ModalAnswer answer({QMessageBox::No, QMessageBox::Yes});
    QVERIFY(click(&dialog, QStringLiteral("清空")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认清空")});
    QCOMPARE(table(&dialog)->rowCount(), 2);
    QCOMPARE(c.duts[0].route.size(), 2);
    QVERIFY(click(&dialog, QStringLiteral("清空")));
    QCOMPARE(table(&dialog)->rowCount(), 0);
    // Only this DUT's routes: DUT3 uses the same product IPs.
    QCOMPARE(c.duts[0].route, QVector<RouteEntry>());
    QCOMPARE(c.duts[2].route.size(), 1);
}

void TestKelvaronIPDialog::renameRewritesRoutesAndMovesTheProductMac()
{
    SwitchConfig c = routedBench();
    KelvaronIPDialog dialog(0, PRODUCT, &c);
    ModalAnswer answer;
    QTableWidget *t = table(&dialog);
    // Rows are in string order, so P1 is row index 1.
    QCOMPARE(column(t, 0), QStringList({P2, P1}));
    type(t, 1, 0, QStringLiteral("192.168.68.19"));
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY2(answer.shown().isEmpty(), qPrintable(answer.texts().join('|')));
    QCOMPARE(c.duts[0].product.keys(), QStringList({P2, "192.168.68.19"}));
    QCOMPARE(c.duts[0].route,
             (QVector<RouteEntry>{{H1, V1, E1, "192.168.68.19"}, {H2, V1, E1, P2}}));
    QCOMPARE(c.duts[0].staticArp, (QMap<QString, QString>{{"192.168.68.19", "02:00:00:00:68:09"}}));
    // DUT3's own list was not edited.
    QCOMPARE(c.duts[2].route, (QVector<RouteEntry>{{H1, V1, E1, P1}}));
}

void TestKelvaronIPDialog::exchangeSwapsRoutes()
{
    SwitchConfig c = routedBench();
    KelvaronIPDialog dialog(-1, PC, &c);
    ModalAnswer answer;
    QTableWidget *t = table(&dialog);
    // Rows start as H1, H2; typing H2 over H1 and H1 over H2 swaps them.
    type(t, 0, 0, H2);
    type(t, 1, 0, H1);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY(answer.shown().isEmpty());
    // Each route follows its own row, so the swap exchanges the hosts of DUT1's two routes instead
    // of merging them, and DUT3's only route moves from H1 to H2.
    QCOMPARE(c.duts[0].route, (QVector<RouteEntry>{{H2, V1, E1, P1}, {H1, V1, E1, P2}}));
    QCOMPARE(c.duts[2].route, (QVector<RouteEntry>{{H2, V1, E1, P1}}));
}

void TestKelvaronIPDialog::confirmReportsInvalidRoutesInOneBox()
{
    // Deleting H2 from the table deletes its route; DUT3 holds a stale route
    // (its veth address is not in its list), which the check removes and
    // reports, with the DUT prefix of the host-list check.
    SwitchConfig c = routedBench();
    c.duts[2].route.append({H1, QStringLiteral("192.168.10.99"), E1, P2});
    KelvaronIPDialog dialog(-1, PC, &c);
    ModalAnswer answer({QMessageBox::Yes});
    QTableWidget *t = table(&dialog);
    // Calling removeRow on the table skips the Remove button, so no question box appears. The
    // route from H2 is dropped on Confirm without appearing in the report, which lists only the
    // stale DUT3 route.
    t->removeRow(1);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("路由表更新")});
    QCOMPARE(answer.texts(),
             QStringList{QStringLiteral("已删除 1 条无效路由:\n\nDUT3: 192.168.1.2->192.168.10.99->192.168.20.2->"
                                        "192.168.68.10 (VETH IP '192.168.10.99' 不存在)")});
    // The report is only informational: Confirm still accepts and stores just H1.
    QCOMPARE(answer.shown().first().icon, QMessageBox::Information);
    QCOMPARE(c.pc.keys(), QStringList{H1});
    QCOMPARE(c.duts[0].route, (QVector<RouteEntry>{{H1, V1, E1, P1}}));
    QCOMPARE(c.duts[2].route, (QVector<RouteEntry>{{H1, V1, E1, P1}}));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestKelvaronIPDialog::advancedOpensTheLinkLayerDialog()
{
    SwitchConfig c = routedBench();
    KelvaronIPDialog dialog(0, ETH, &c);
    // The driver runs this function on the nested dialog when it opens; the function types a MAC
    // into the first QLineEdit and confirms.
    ModalDialogDriver driver({[](QDialog *d) {
        QLineEdit *mac = d->findChild<QLineEdit *>();
        if (mac)
            mac->setText(QStringLiteral("00-1a-2b-3c-4d-5e"));
        click(d, QStringLiteral("确认"));
    }});
    QVERIFY(click(&dialog, QStringLiteral("高级")));
    QCOMPARE(driver.titles(), QStringList{QStringLiteral("配置 DUT1 高级链路层")});
    // The MAC reaches the model through the nested dialog's Confirm alone, since the IP dialog
    // itself is never confirmed.
    QCOMPARE(c.duts[0].ethMAC, QStringLiteral("00-1a-2b-3c-4d-5e"));
}

QTEST_MAIN(TestKelvaronIPDialog)
#include "tst_kelvaronipdialog.moc"
