// The boards discovery has heard: the list, its dialog and the window action
// that puts a listed address into the current tab's switch IP.

#include "discoveredboardlist.h"
#include "kelvarondiscoveredboardsdialog.h"
#include "kelvaronwidget.h"
#include "kelvaronwindow.h"
#include "modalanswer.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// Returns the first push button under root whose text matches exactly, or null.
QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The window's first QTabWidget holds the benches. The cast gives null if the current page is not
// a KelvaronWidget.
KelvaronWidget *currentBench(KelvaronWindow *window)
{
    return qobject_cast<KelvaronWidget *>(window->findChild<QTabWidget *>()->currentWidget());
}

} // namespace

class TestDiscoveredBoards : public QObject
{
    Q_OBJECT

private slots:
    void listKeepsOneRowPerAddress();
    void dialogOffersSelectedAddress();
    void windowRecordsAnnouncements();
    void useAddress_data();
    void useAddress();
};

void TestDiscoveredBoards::listKeepsOneRowPerAddress()
{
    DiscoveredBoardList list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    const QDateTime t1(QDate(2026, 12, 13), QTime(4, 0, 0));
    const QDateTime t2 = t1.addSecs(30);
    // The arguments are the announced address, the sender and the time heard. Rows are keyed by
    // address, so the third call updates row 0 rather than adding one, and an empty address adds
    // nothing.
    list.record("192.168.1.120", "192.168.1.120", t1);
    list.record("192.168.1.121", "192.168.1.5", t1);
    list.record("192.168.1.120", "192.168.1.9", t2);
    list.record(QString(), "192.168.1.9", t2);
    QCOMPARE(list.rowCount(), 2);
    // Only the two new addresses emit rowsInserted; the update and the empty call do not.
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(list.boards().at(0).sender, QStringLiteral("192.168.1.9"));
    // Row 0 takes the latest sender and time: t1 + 30 s, shown as 04:00:30.
    QCOMPARE(list.boards().at(0).lastHeard, t2);
    QCOMPARE(list.data(list.index(0, DiscoveredBoardList::LastHeardColumn)).toString(),
             QStringLiteral("2026-12-13 04:00:30"));
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("交换机IP"));
    QCOMPARE(list.addressAt(1), QStringLiteral("192.168.1.121"));
    // A row past the end gives an empty address.
    QCOMPARE(list.addressAt(2), QString());
}

void TestDiscoveredBoards::dialogOffersSelectedAddress()
{
    DiscoveredBoardList list;
    list.record("10.0.0.1", "10.0.0.1", QDateTime::currentDateTime());
    list.record("10.0.0.2", "10.0.0.2", QDateTime::currentDateTime());
    KelvaronDiscoveredBoardsDialog dialog(&list);
    QSignalSpy requested(&dialog, &KelvaronDiscoveredBoardsDialog::useAddressRequested);
    QPushButton *use = button(&dialog, "设为当前测试台交换机IP");
    QVERIFY(use);
    // The use button stays disabled until a row is selected.
    QVERIFY(!use->isEnabled());
    dialog.selectRow(1);
    QVERIFY(use->isEnabled());
    use->click();
    QCOMPARE(requested.size(), 1);
    // The signal carries the selected row's address: row 1 is 10.0.0.2.
    QCOMPARE(requested.first().at(0).toString(), QStringLiteral("10.0.0.2"));
}

void TestDiscoveredBoards::windowRecordsAnnouncements()
{
    auto *window = new KelvaronWindow;
    window->loadDefaultWorkspace();
    window->onBoardIPReceived("192.168.1.130", "192.168.1.130");
    // An empty announced address is not listed, and the repeat of .130 only replaces its sender.
    window->onBoardIPReceived(QString(), "192.168.1.131");
    window->onBoardIPReceived("192.168.1.130", "192.168.1.140");
    QCOMPARE(window->discoveredBoardList()->rowCount(), 1);
    QCOMPARE(window->discoveredBoardList()->boards().first().sender, QStringLiteral("192.168.1.140"));
    window->onShowDiscoveredBoards();
    auto *dialog = window->findChild<KelvaronDiscoveredBoardsDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The dialog's table shows the window's own list.
    QCOMPARE(dialog->findChild<QTableView *>()->model()->rowCount(), 1);
    window->close();
}

void TestDiscoveredBoards::useAddress_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("taken");
    // Only a plain address is stored. The others raise a warning and leave the IP as it was.
    QTest::newRow("plain address") << "192.168.1.160" << true;
    QTest::newRow("shell text") << "192.168.1.2; reboot" << false;
    QTest::newRow("not an address") << "board-7" << false;
}

void TestDiscoveredBoards::useAddress()
{
    QFETCH(QString, announced);
    QFETCH(bool, taken);
    auto *window = new KelvaronWindow;
    window->loadDefaultWorkspace();
    // A second bench lets the test check that only the current tab changes.
    window->onNewTestBench();
    auto *tabs = window->findChild<QTabWidget *>();
    tabs->setCurrentIndex(0);
    const QString before = currentBench(window)->switchConfig().ip;
    const QString otherBefore = qobject_cast<KelvaronWidget *>(tabs->widget(1))->switchConfig().ip;
    window->onBoardIPReceived(announced, "192.168.1.99");
    window->onShowDiscoveredBoards();
    auto *dialog = window->findChild<KelvaronDiscoveredBoardsDialog *>();
    // Only one board was announced, so row 0 is that board.
    dialog->selectRow(0);
    ModalAnswer answer;
    button(dialog, "设为当前测试台交换机IP")->click();
    QCOMPARE(currentBench(window)->switchConfig().ip, taken ? announced : before);
    // The other bench's IP stays the same in every case.
    QCOMPARE(qobject_cast<KelvaronWidget *>(tabs->widget(1))->switchConfig().ip, otherBefore);
    if (taken)
        QVERIFY(answer.shown().isEmpty());
    else
        QCOMPARE(answer.titles(), QStringList{QStringLiteral("无效的IP地址")});
    window->close();
}

QTEST_MAIN(TestDiscoveredBoards)
#include "tst_discoveredboards.moc"
