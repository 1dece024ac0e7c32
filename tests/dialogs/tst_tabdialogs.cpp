// The tab's list buttons and the window's 日志设置 entry open the real
// dialogs; what the dialogs change shows in the buttons' tool tips.

#include "configmanager.h"
#include "dialogtesting.h"
#include "kelvaronwidget.h"
#include "kelvaronwindow.h"
#include "modalanswer.h"
#include "modaldialogdriver.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QtTest>

using namespace DialogTesting;

namespace {

// The host button (dutIndex < 0) and the product buttons are searched in the whole tab. Any other
// text is searched only inside the group box titled DUT<dutIndex + 1>. Returns null when no such
// box exists.
QPushButton *listButton(KelvaronWidget &tab, int dutIndex, const QString &text)
{
    if (dutIndex < 0 || text.startsWith(QStringLiteral("产品")))
        return button(&tab, text);
    for (QGroupBox *box : tab.findChildren<QGroupBox *>()) {
        if (box->title() == QStringLiteral("DUT%1").arg(dutIndex + 1))
            return button(box, text);
    }
    return nullptr;
}

} // namespace

class TestTabDialogs : public QObject
{
    Q_OBJECT

private slots:
    void listButtonOpensItsDialog_data();
    void listButtonOpensItsDialog();
    void removedProductUpdatesTheRouteToolTip();
    void windowLogSettingsEntryOpensTheDialog();
};

void TestTabDialogs::listButtonOpensItsDialog_data()
{
    QTest::addColumn<int>("dut");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("added");
    QTest::newRow("主机") << -1 << "主机" << "配置主机 IP" << "192.168.1.2";
    // Index 2 is DUT3, so the title names DUT3.
    QTest::newRow("veth3") << 2 << "veth3" << "配置 DUT3 veth3 IP" << "192.168.10.2";
    QTest::newRow("eth3") << 2 << "eth3" << "配置 DUT3 eth3 IP" << "192.168.20.2";
    QTest::newRow("产品3") << 2 << "产品3" << "配置 DUT3 产品3 IP" << "192.168.68.2";
}

void TestTabDialogs::listButtonOpensItsDialog()
{
    QFETCH(int, dut);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, added);
    KelvaronWidget tab;
    QPushButton *b = listButton(tab, dut, text);
    QVERIFY(b);
    // The address must be absent at first, so finding it later proves the dialog's change reached
    // the button.
    QVERIFY(!b->toolTip().contains(added));
    // Runs on the dialog the click opens: Add enters an address and Confirm accepts it.
    ModalDialogDriver driver({[](QDialog *d) {
        click(d, QStringLiteral("添加"));
        click(d, QStringLiteral("确认"));
    }});
    b->click();
    QCOMPARE(driver.titles(), QStringList{title});
    QVERIFY2(b->toolTip().contains(added), qPrintable(b->toolTip()));
}

void TestTabDialogs::removedProductUpdatesTheRouteToolTip()
{
    SwitchConfig c;
    c.ip = QStringLiteral("192.168.1.120");
    c.pc.insert(QStringLiteral("192.168.1.2"), IpEntry());
    DutConfig &d = c.duts[0];
    d.veth.insert(QStringLiteral("192.168.10.2"), IpEntry());
    d.eth.insert(QStringLiteral("192.168.20.2"), IpEntry());
    d.product.insert(QStringLiteral("192.168.68.9"), IpEntry());
    d.route.append({"192.168.1.2", "192.168.10.2", "192.168.20.2", "192.168.68.9"});
    d.isEnableRoute = true;
    KelvaronWidget tab;
    tab.setSwitchConfig(c);
    // The route button's tool tip lists the DUT's routes, product address included.
    QPushButton *route = listButton(tab, 0, QStringLiteral("—路由—"));
    QVERIFY(route->toolTip().contains(QStringLiteral("192.168.68.9")));

    // Yes answers the removal question inside the product dialog.
    ModalAnswer answer({QMessageBox::Yes});
    ModalDialogDriver driver({[](QDialog *dialog) {
        table(dialog)->setCurrentCell(0, 0);
        click(dialog, QStringLiteral("删除"));
        click(dialog, QStringLiteral("确认"));
    }});
    // Removing the only product through its dialog also drops the route using it, and the route
    // tool tip is refreshed.
    listButton(tab, 0, QStringLiteral("产品1"))->click();
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("确认删除")});
    QVERIFY(tab.switchConfig().duts[0].route.isEmpty());
    QVERIFY(tab.switchConfig().duts[0].product.isEmpty());
    QVERIFY2(!route->toolTip().contains(QStringLiteral("192.168.68.9")), qPrintable(route->toolTip()));
}

void TestTabDialogs::windowLogSettingsEntryOpensTheDialog()
{
    // The QPointer turns null once the window is deleted, which QTRY_VERIFY below waits for after
    // close().
    QPointer<KelvaronWindow> window = new KelvaronWindow;
    QAction *entry = nullptr;
    // Every menu is scanned for the entry by its text; the last match wins.
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        for (QAction *a : menu->actions()) {
            if (a->text() == QStringLiteral("日志设置"))
                entry = a;
        }
    }
    QVERIFY(entry);
    // Read before opening, so the value can be compared after the driver closes the dialog.
    const int level = Common::ConfigManager::getInstance().logLevel;
    ModalDialogDriver driver;
    entry->trigger();
    QCOMPARE(driver.titles(), QStringList{QStringLiteral("Debug Log Settings")});
    // Rejected by the driver: nothing changed.
    QCOMPARE(int(Common::ConfigManager::getInstance().logLevel), level);
    window->close();
    QTRY_VERIFY(window.isNull());
}

QTEST_MAIN(TestTabDialogs)
#include "tst_tabdialogs.moc"
