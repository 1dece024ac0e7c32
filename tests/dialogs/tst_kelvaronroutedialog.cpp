// The route dialog driven through its real widgets: the check when it opens,
// the combo boxes, Add's enumeration, duplicate refusal, the product MAC
// kept in staticArp, Remove and the route-enable check box.

#include "dialogtesting.h"
#include "kelvaronroutedialog.h"
#include "modalanswer.h"

#include <QCheckBox>
#include <QtTest>

using namespace DialogTesting;

namespace {

// bench() puts H in pc, V in veth, E in eth and both P constants in product, so each constant is a
// valid choice in its route column.
const QString H = QStringLiteral("192.168.1.2");
const QString V = QStringLiteral("192.168.10.2");
const QString E = QStringLiteral("192.168.20.2");
const QString P1 = QStringLiteral("192.168.68.10");
const QString P2 = QStringLiteral("192.168.68.2");

// DUT2 with one host, veth and eth address and two products (P1 < P2 as text).
SwitchConfig bench()
{
    SwitchConfig c;
    c.pc.insert(H, IpEntry());
    // Every dialog in this file is built with index 1, which is this DUT; the title calls it DUT2.
    DutConfig &d = c.duts[1];
    d.veth.insert(V, IpEntry());
    d.eth.insert(E, IpEntry());
    d.product.insert(P1, IpEntry());
    d.product.insert(P2, IpEntry());
    return c;
}

QStringList comboTexts(QTableWidget *t, int row)
{
    QStringList out;
    for (int column = 0; column < 4; ++column)
        out << (combo(t, row, column) ? combo(t, row, column)->currentText() : QStringLiteral("<none>"));
    return out;
}

// Relies on the route-enable box being the first QCheckBox found under the dialog.
QCheckBox *enableBox(QWidget *dialog)
{
    return dialog->findChild<QCheckBox *>();
}

} // namespace

class TestKelvaronRouteDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsRoutesAsComboBoxes();
    void addEnumeratesInStringOrder();
    void addNeedsEveryList();
    void duplicateIsRefusedNamingTheFirstRow();
    void productMacIsKeptInStaticArp();
    void badMacIsRefusedWhenTyped_data();
    void badMacIsRefusedWhenTyped();
    void confirmDropsMacsOfUnroutedProducts();
    void removeAsksAndDropsTheProductMac();
    void enableCheckBoxActsAtOnce();
    void openingPrunesStaleRoutes();
};

void TestKelvaronRouteDialog::showsRoutesAsComboBoxes()
{
    SwitchConfig c = bench();
    c.duts[1].route.append({H, V, E, P2});
    c.duts[1].isEnableRoute = true;
    KelvaronRouteDialog dialog(1, &c);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("配置DUT2路由"));
    QTableWidget *t = table(&dialog);
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(comboTexts(t, 0), QStringList({H, V, E, P2}));
    QComboBox *product = combo(t, 0, 3);
    // The product combo lists the DUT's product addresses with P1 first. It is not editable, so
    // only configured products can be picked.
    QCOMPARE(product->count(), 2);
    QCOMPARE(product->itemText(0), P1);
    QVERIFY(!product->isEditable());
    // Column 4 holds the MAC. It is hidden here, yet later tests still read and type into its
    // items directly.
    QVERIFY(t->isColumnHidden(4));
    QVERIFY(enableBox(&dialog)->isChecked());
}

void TestKelvaronRouteDialog::addEnumeratesInStringOrder()
{
    SwitchConfig c = bench();
    c.duts[1].route.append({H, V, E, P2});
    KelvaronRouteDialog dialog(1, &c);
    // ModalAnswer records each message box shown while it lives; an empty shown() means no warning
    // appeared.
    ModalAnswer answer;
    // 192.168.68.10 sorts before 192.168.68.2 and is the only one left.
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QVERIFY(answer.shown().isEmpty());
    // With one host, veth and eth and two products there are 1×1×1×2 = 2 combinations. P2 is
    // taken, so Add writes the P1 route straight into c as the second entry.
    QCOMPARE(c.duts[1].route, (QVector<RouteEntry>{{H, V, E, P2}, {H, V, E, P1}}));
    QCOMPARE(comboTexts(table(&dialog), 1), QStringList({H, V, E, P1}));

    // Both combinations are now used, so Add warns and leaves the routes at two.
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("警告")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("没有可用的新路由组合。")});
    QCOMPARE(c.duts[1].route.size(), 2);
}

void TestKelvaronRouteDialog::addNeedsEveryList()
{
    SwitchConfig c = bench();
    // With eth empty no combination exists, so Add refuses before touching route.
    c.duts[1].eth.clear();
    KelvaronRouteDialog dialog(1, &c);
    ModalAnswer answer;
    QVERIFY(click(&dialog, QStringLiteral("添加")));
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先为 主机、veth、eth 和 产品 配置至少一个IP地址。")});
    QVERIFY(c.duts[1].route.isEmpty());
}

void TestKelvaronRouteDialog::duplicateIsRefusedNamingTheFirstRow()
{
    SwitchConfig c = bench();
    c.duts[1].product.insert(QStringLiteral("192.168.68.3"), IpEntry());
    c.duts[1].route = {{H, V, E, P2}, {H, V, E, P1}, {H, V, E, QStringLiteral("192.168.68.3")}};
    // The copy lets the test check that a refused Confirm leaves the config untouched.
    const SwitchConfig before = c;
    KelvaronRouteDialog dialog(1, &c);
    ModalAnswer answer;
    // Row 3 is turned into row 1's route.
    combo(table(&dialog), 2, 3)->setCurrentText(P2);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("配置冲突")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("存在重复的路由配置(IP组合必须唯一)，请检查第 1 行。")});
    QCOMPARE(c, before);
    // A refused Confirm leaves the dialog open, so result() is still Rejected.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Changed to a free combination, the same rows are stored in table order.
    combo(table(&dialog), 2, 3)->setCurrentText(QStringLiteral("192.168.68.3"));
    combo(table(&dialog), 0, 3)->setCurrentText(QStringLiteral("192.168.68.3"));
    combo(table(&dialog), 2, 3)->setCurrentText(P2);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    // Rows are stored in table order, not sorted.
    QCOMPARE(c.duts[1].route,
             (QVector<RouteEntry>{{H, V, E, QStringLiteral("192.168.68.3")}, {H, V, E, P1}, {H, V, E, P2}}));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestKelvaronRouteDialog::productMacIsKeptInStaticArp()
{
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, P2}, {H, V, E, P1}};
    // staticArp maps a product address to its MAC, and the row routing P2 shows it in column 4.
    c.duts[1].staticArp.insert(P2, QStringLiteral("02:00:00:00:68:02"));
    KelvaronRouteDialog dialog(1, &c);
    ModalAnswer answer;
    QTableWidget *t = table(&dialog);
    QCOMPARE(cell(t, 0, 4), QStringLiteral("02:00:00:00:68:02"));
    QCOMPARE(t->item(0, 4)->toolTip(), QStringLiteral("可选, e.g., 00:1A:2B:3C:4D:5E"));
    // The outer blanks are dropped, but dashes and mixed case are kept as typed, as the expected
    // map shows.
    type(t, 1, 4, QStringLiteral(" 00-1a-2B-3c-4d-5e "));
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY(answer.shown().isEmpty());
    QCOMPARE(c.duts[1].staticArp,
             (QMap<QString, QString>{{P2, "02:00:00:00:68:02"}, {P1, "00-1a-2B-3c-4d-5e"}}));
}

void TestKelvaronRouteDialog::badMacIsRefusedWhenTyped_data()
{
    QTest::addColumn<QString>("mac");
    // The dialog refuses all three: text after a valid MAC, only five pairs, and twelve hex digits
    // without separators.
    QTest::newRow("shell text") << "02:00:00:00:00:01; reboot";
    QTest::newRow("five pairs") << "00:1a:2b:3c:4d";
    QTest::newRow("no separators") << "001a2b3c4d5e";
}

void TestKelvaronRouteDialog::badMacIsRefusedWhenTyped()
{
    QFETCH(QString, mac);
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, P2}};
    KelvaronRouteDialog dialog(1, &c);
    ModalAnswer answer;
    // Typing alone raises the format warning and empties the cell, so Confirm stores no MAC.
    type(table(&dialog), 0, 4, mac);
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("格式错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("MAC地址格式不正确。\n\n有效格式示例: 00:1A:2B:3C:4D:5E")});
    QCOMPARE(cell(table(&dialog), 0, 4), QString());
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QVERIFY(c.duts[1].staticArp.isEmpty());
}

void TestKelvaronRouteDialog::confirmDropsMacsOfUnroutedProducts()
{
    // The MAC of P1, whose route the user moves to P2, does not stay behind.
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, P1}};
    c.duts[1].staticArp.insert(P1, QStringLiteral("02:00:00:00:68:10"));
    c.duts[1].staticArp.insert(QStringLiteral("192.168.20.50"), QStringLiteral("02:00:00:00:20:50"));
    KelvaronRouteDialog dialog(1, &c);
    combo(table(&dialog), 0, 3)->setCurrentText(P2);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(c.duts[1].route, (QVector<RouteEntry>{{H, V, E, P2}}));
    QCOMPARE(c.duts[1].staticArp, (QMap<QString, QString>{{P2, "02:00:00:00:68:10"}, {"192.168.20.50", "02:00:00:00:20:50"}}));
}

void TestKelvaronRouteDialog::removeAsksAndDropsTheProductMac()
{
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, P2}, {H, V, E, P1}};
    c.duts[1].staticArp.insert(P1, QStringLiteral("02:00:00:00:68:10"));
    c.duts[1].staticArp.insert(P2, QStringLiteral("02:00:00:00:68:02"));
    KelvaronRouteDialog dialog(1, &c);
    // These are the answers, in order, to the three message boxes: Ok to the no-selection notice,
    // No to the first removal question and Yes to the second.
    ModalAnswer answer({QMessageBox::Ok, QMessageBox::No, QMessageBox::Yes});
    QVERIFY(click(&dialog, QStringLiteral("删除")));
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先选择要删除的路由。")});
    table(&dialog)->setCurrentCell(1, 0);
    QVERIFY(click(&dialog, QStringLiteral("删除")));
    QCOMPARE(answer.titles().last(), QStringLiteral("确认删除"));
    QCOMPARE(answer.texts().last(), QStringLiteral("确定要删除选中的路由配置吗?"));
    // Answering No kept both routes.
    QCOMPARE(c.duts[1].route.size(), 2);
    QVERIFY(click(&dialog, QStringLiteral("删除")));
    // reject() skips Confirm, yet route and staticArp have already lost row 1's P1 route and P1's
    // MAC. Removal writes to c at once.
    dialog.reject();
    QCOMPARE(c.duts[1].route, (QVector<RouteEntry>{{H, V, E, P2}}));
    QCOMPARE(c.duts[1].staticArp, (QMap<QString, QString>{{P2, "02:00:00:00:68:02"}}));
}

void TestKelvaronRouteDialog::enableCheckBoxActsAtOnce()
{
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, P2}};
    c.duts[1].isEnableRoute = true;
    KelvaronRouteDialog dialog(1, &c);
    enableBox(&dialog)->setChecked(false);
    dialog.reject();
    // Unchecking writes isEnableRoute into c immediately, and reject() does not undo it.
    QVERIFY(!c.duts[1].isEnableRoute);
    KelvaronRouteDialog again(1, &c);
    // A new dialog reads the flag back from c, and checking the box sets it again without closing.
    QVERIFY(!enableBox(&again)->isChecked());
    enableBox(&again)->setChecked(true);
    QVERIFY(c.duts[1].isEnableRoute);
}

void TestKelvaronRouteDialog::openingPrunesStaleRoutes()
{
    SwitchConfig c = bench();
    c.duts[1].route = {{H, V, E, QStringLiteral("192.168.68.99")}};
    c.duts[1].isEnableRoute = true;
    // ModalAnswer is created before the dialog because the pruning message appears during
    // construction.
    ModalAnswer answer;
    KelvaronRouteDialog dialog(1, &c);
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("路由表更新")});
    QCOMPARE(answer.texts(),
             QStringList{QStringLiteral("已删除 1 条无效路由:\n\n192.168.1.2->192.168.10.2->192.168.20.2->"
                                        "192.168.68.99 (产品 IP '192.168.68.99' 不存在)")});
    QCOMPARE(table(&dialog)->rowCount(), 0);
    // With no route left, routing is switched off in c and the box is shown unchecked.
    QVERIFY(!c.duts[1].isEnableRoute);
    QVERIFY(!enableBox(&dialog)->isChecked());
}

QTEST_MAIN(TestKelvaronRouteDialog)
#include "tst_kelvaronroutedialog.moc"
