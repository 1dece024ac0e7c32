// The advanced link-layer dialog driven through its real widgets: the MAC
// and static ARP validation (first failing row, 1-based) and what Confirm
// stores.

#include "dialogtesting.h"
#include "kelvaronadvanceddialog.h"
#include "modalanswer.h"

#include <QLineEdit>
#include <QtTest>

using namespace DialogTesting;

namespace {

// Builds the model each case starts from: an interface MAC and two static ARP entries, which
// appear as table rows 1 and 2, so rows a case adds begin at row 3 (index 2).
DutConfig dutWithArp()
{
    DutConfig d;
    d.setNamesForIndex(2);
    d.ethMAC = QStringLiteral("02:00:00:00:00:03");
    d.staticArp.insert(QStringLiteral("192.168.68.9"), QStringLiteral("02:00:00:00:68:09"));
    d.staticArp.insert(QStringLiteral("192.168.68.10"), QStringLiteral("02:00:00:00:68:10"));
    return d;
}

// findChild returns a single matching QLineEdit; every case calls this before typing into any
// table cell and uses the result as the interface MAC field.
QLineEdit *macEdit(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>();
}

// Appends a row with Add and types the cells that are not null.
void addRow(QWidget *dialog, const QString &ip, const QString &mac)
{
    QVERIFY(click(dialog, QStringLiteral("添加条目")));
    QTableWidget *t = table(dialog);
    // Add is expected to append, so the new row is the last one.
    const int row = t->rowCount() - 1;
    // A null string leaves the cell untouched, while an empty one types empty text; the data rows
    // use this to tell a never-edited MAC cell from one typed and then cleared, which the dialog
    // handles differently.
    if (!ip.isNull())
        type(t, row, 0, ip);
    if (!mac.isNull())
        type(t, row, 1, mac);
}

} // namespace

class TestKelvaronAdvancedDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsTheModel();
    void confirmStores_data();
    void confirmStores();
    void refusesAndStoresNothing_data();
    void refusesAndStoresNothing();
    void removeNeedsARowAndDropsRouteMacs();
};

void TestKelvaronAdvancedDialog::showsTheModel()
{
    DutConfig d = dutWithArp();
    KelvaronAdvancedDialog dialog(2, &d);
    // Index 2 gives the title DUT3, so DUTs are numbered from 1 in the title.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("配置 DUT3 高级链路层"));
    QCOMPARE(macEdit(&dialog)->text(), d.ethMAC);
    QCOMPARE(macEdit(&dialog)->placeholderText(), QStringLiteral("留空则使用网卡默认MAC"));
    QTableWidget *t = table(&dialog);
    QCOMPARE(column(t, 0), QStringList({"192.168.68.10", "192.168.68.9"}));
    QCOMPARE(column(t, 1), QStringList({"02:00:00:00:68:10", "02:00:00:00:68:09"}));
}

void TestKelvaronAdvancedDialog::confirmStores_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("storedMac");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("arpMac");
    // The stored interface MAC is the typed text trimmed, with its hyphens and lower case kept;
    // both cells of the added ARP row are stored trimmed the same way.
    QTest::newRow("empty MAC, colon ARP") << "" << "" << "10.0.0.9" << "00:1A:2B:3C:4D:5E";
    QTest::newRow("hyphens, lower case, trimmed") << " 00-1a-2b-3c-4d-5e " << "00-1a-2b-3c-4d-5e"
                                                  << " 10.0.0.9 " << " aa-bb-cc-dd-ee-ff ";
    // A row whose MAC cell was never touched is dropped silently.
    QTest::newRow("IP only, MAC cell never edited") << "02:00:00:00:00:07" << "02:00:00:00:00:07"
                                                     << "10.0.0.9" << QString();
    // An IP of spaces and an empty MAC count as a blank row, which is dropped without a warning,
    // unlike a row whose only fault is a cleared MAC.
    QTest::newRow("both cells blank") << "02:00:00:00:00:07" << "02:00:00:00:00:07" << "  " << "";
}

void TestKelvaronAdvancedDialog::confirmStores()
{
    QFETCH(QString, mac);
    QFETCH(QString, storedMac);
    QFETCH(QString, ip);
    QFETCH(QString, arpMac);
    DutConfig d = dutWithArp();
    KelvaronAdvancedDialog dialog(2, &d);
    ModalAnswer answer;
    macEdit(&dialog)->setText(mac);
    addRow(&dialog, ip, arpMac);
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    // No message box may appear; if one does, the texts of all boxes shown are printed, joined by
    // '|'.
    QVERIFY2(answer.shown().isEmpty(), qPrintable(answer.texts().join('|')));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(d.ethMAC, storedMac);
    // The expected map starts from a fresh copy of the stored entries, because Confirm has changed
    // d. It gains the added row only when its MAC is non-blank, which matches the two dropped-row
    // cases.
    QMap<QString, QString> expected = dutWithArp().staticArp;
    if (!arpMac.isNull() && !arpMac.trimmed().isEmpty())
        expected.insert(ip.trimmed(), arpMac.trimmed());
    QCOMPARE(d.staticArp, expected);
}

void TestKelvaronAdvancedDialog::refusesAndStoresNothing_data()
{
    QTest::addColumn<QString>("mac");
    // A flat list in which each IP is followed by its MAC; addRow runs once per complete pair.
    QTest::addColumn<QStringList>("rows"); // ip, mac, ip, mac, ...
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("currentColumn");
    const QString good = QStringLiteral("02:00:00:00:00:01");
    // No rows are added here, and currentRow -1 skips the focus check because the failure is
    // outside the table.
    QTest::newRow("interface MAC") << "02:00:00:00:00; reboot" << QStringList() << "输入无效"
                                   << "接口 MAC 地址格式不正确。\n\n有效格式示例: 00:1A:2B:3C:4D:5E" << -1 << -1;
    // Rows 1 and 2 are the stored entries.
    QTest::newRow("bad IP in row 4") << good << QStringList{"10.0.0.1", good, "10.0.0.300", good} << "输入无效"
                                     << "第 4 行的 IP 地址格式不正确。" << 3 << 0;
    // The board's tools read 010 as octal (10.0.0.8).
    QTest::newRow("leading zero in row 3") << good << QStringList{"10.0.0.010", good} << "输入无效"
                                           << "第 3 行的 IP 地址格式不正确。" << 2 << 0;
    // Typing an empty MAC is refused, unlike the untouched MAC cell in the confirmStores data; the
    // cursor goes to column 1 of row index 2.
    QTest::newRow("MAC typed and cleared") << good << QStringList{"10.0.0.1", ""} << "输入无效"
                                           << "第 3 行的 MAC 地址格式不正确。" << 2 << 1;
    QTest::newRow("bad MAC") << good << QStringList{"10.0.0.1", "zz:11:22:33:44:55"} << "输入无效"
                             << "第 3 行的 MAC 地址格式不正确。" << 2 << 1;
    // A duplicate gets its own title and names the address rather than a row; focus lands on the
    // later copy, row index 3.
    QTest::newRow("repeated IP") << good << QStringList{"10.0.0.1", good, "10.0.0.1", good} << "输入冲突"
                                 << "IP 地址 '10.0.0.1' 在列表中重复。" << 3 << 0;
    // The added row repeats stored row 1, so the conflict is placed at the added row, index 2.
    QTest::newRow("repeats a stored IP") << good << QStringList{"192.168.68.9", good} << "输入冲突"
                                         << "IP 地址 '192.168.68.9' 在列表中重复。" << 2 << 0;
}

void TestKelvaronAdvancedDialog::refusesAndStoresNothing()
{
    QFETCH(QString, mac);
    QFETCH(QStringList, rows);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, currentRow);
    QFETCH(int, currentColumn);
    DutConfig d = dutWithArp();
    const DutConfig before = d;
    KelvaronAdvancedDialog dialog(2, &d);
    ModalAnswer answer;
    macEdit(&dialog)->setText(mac);
    // The condition i + 1 < size stops before an unpaired trailing IP.
    for (int i = 0; i + 1 < rows.size(); i += 2)
        addRow(&dialog, rows.at(i), rows.at(i + 1));
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    // Exactly one box is expected, with this title and text.
    QCOMPARE(answer.titles(), QStringList{title});
    QCOMPARE(answer.texts(), QStringList{text});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
    // The whole DutConfig is compared with the copy taken before the dialog opened, so a refused
    // Confirm must leave every field unchanged.
    QCOMPARE(d, before);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After a refusal the dialog makes the failing cell current; this is checked only for failures
    // inside the table.
    if (currentRow >= 0) {
        QCOMPARE(table(&dialog)->currentRow(), currentRow);
        QCOMPARE(table(&dialog)->currentColumn(), currentColumn);
    }
}

void TestKelvaronAdvancedDialog::removeNeedsARowAndDropsRouteMacs()
{
    DutConfig d = dutWithArp();
    KelvaronAdvancedDialog dialog(2, &d);
    ModalAnswer answer;
    // With no current row, Remove only shows a notice and deletes nothing.
    QVERIFY(click(&dialog, QStringLiteral("删除条目")));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("请先选择要删除的条目。")});
    table(&dialog)->setCurrentCell(1, 0);
    QVERIFY(click(&dialog, QStringLiteral("删除条目")));
    // Removing a row does not change the model until Confirm.
    QCOMPARE(d, dutWithArp());
    QVERIFY(click(&dialog, QStringLiteral("确认")));
    QCOMPARE(d.staticArp, (QMap<QString, QString>{{"192.168.68.10", "02:00:00:00:68:10"}}));
}

QTEST_MAIN(TestKelvaronAdvancedDialog)
#include "tst_kelvaronadvanceddialog.moc"
