// The DUT console and its grid without a board: layout, control states,
// messages, masking, the output path into the view, saving and copying.

#include "consoleprobe.h"
#include "consolemask.h"
#include "filedialogs.h"
#include "kelvaroncommandmanager.h"
#include "kelvarondutswidget.h"
#include "kelvaronsettings.h"
#include "modalanswer.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

class TestKelvaronDutWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void layoutAndStartState();
    void gridTitlesAndCompleter();
    void titleMarks_data();
    void titleMarks();
    void emptyIpWarns();
    void failedConnectSaysSo();
    void outputReachesViewJoinedAndMasked();
    void commandEndLineColour_data();
    void commandEndLineColour();
    void partialLineShowsAfterQuiet();
    void mask_data();
    void mask();
    void saveEmptyConsoleAsksNothing();
    void saveWritesFileAndReports();
    void saveFailureReports();
    void doubleClickCopies();
    void clearEmptiesView();
    void commandLineReturn();
    void disconnectedConsoleIgnoresIpChange();
    void floodKeepsNewestRows();

private:
    // Each console and the grid are given the address of this string, not its value.
    QString ip = QStringLiteral("127.0.0.1");
    // File dialog requests recorded by the test answerers.
    QList<FileDialogs::Request> requests;
};

void TestKelvaronDutWidget::initTestCase()
{
    // Points HOME at the working directory, so the default save path, built under
    // QDir::homePath(), stays inside the test folder.
    qputenv("HOME", QDir::currentPath().toLocal8Bit());
}

void TestKelvaronDutWidget::cleanup()
{
    // Runs after each test: drops the answerer, whose lambda may hold a path from the finished
    // test, and the recorded requests.
    FileDialogs::setAnswerer({});
    requests.clear();
}

void TestKelvaronDutWidget::layoutAndStartState()
{
    // Index 2 is the third console: its number and all its texts use 3.
    KelvaronDutWidget console(2, &ip);
    ConsoleProbe probe(&console);
    auto *layout = qobject_cast<QVBoxLayout *>(console.layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("controlPanel"));
    QCOMPARE(layout->itemAt(1)->widget()->objectName(), QStringLiteral("inputPanel"));
    QCOMPARE(layout->itemAt(2)->widget()->objectName(), QStringLiteral("outputPanel"));
    // Only the output panel stretches.
    QCOMPARE(layout->stretch(2), 1);
    // A new console starts in the disconnected control state.
    QCOMPARE(probe.controls(), ConsoleProbe::disconnected());
    QCOMPARE(probe.button("connectButton")->text(), QStringLiteral("连接"));
    QCOMPARE(probe.button("connectButton")->toolTip(), QStringLiteral("连接到DUT3"));
    QCOMPARE(probe.button("disconnectButton")->toolTip(), QStringLiteral("断开与DUT3的连接"));
    QCOMPARE(probe.button("saveButton")->toolTip(), QStringLiteral("保存DUT3的日志到文件"));
    QCOMPARE(probe.loopBox()->toolTip(), QStringLiteral("勾选后将循环执行命令，间隔1.0秒"));
    QCOMPARE(probe.line()->placeholderText(), QStringLiteral("输入命令，如: ping 192.168.1.100 -c 4"));
    QVERIFY(probe.view()->uniformItemSizes());
    QCOMPARE(probe.view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(probe.view()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(console.dutNumber(), 3);
}

void TestKelvaronDutWidget::gridTitlesAndCompleter()
{
    KelvaronCommandManager manager;
    KelvaronDutsWidget grid(&ip);
    // Six tabs, titled DUT1 to DUT6, one per console.
    QCOMPARE(grid.tabs()->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(grid.tabs()->tabText(i), QStringLiteral("DUT%1").arg(i + 1));
        QCOMPARE(grid.console(i)->dutNumber(), i + 1);
    }
    QVERIFY(grid.tabs()->documentMode());
    // Indexes outside 0 to 5 give null.
    QVERIFY(!grid.console(6) && !grid.console(-1));
    grid.setCommandManager(&manager);
    // Every console's command line uses the one completer of the shared manager.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(ConsoleProbe(grid.console(i)).line()->completer(), manager.commandCompleter());
}

void TestKelvaronDutWidget::titleMarks_data()
{
    QTest::addColumn<QList<int>>("steps"); // 1 connected, 2 running, -1 not connected, -2 not running
    QTest::addColumn<QString>("title");
    // ● marks a session and ◉ a running command; disconnecting clears both, and running shows ◉
    // even without a session.
    QTest::newRow("connected") << QList<int>{1} << "DUT3 ●";
    QTest::newRow("connected, running") << QList<int>{1, 2} << "DUT3 ● ◉";
    QTest::newRow("running twice") << QList<int>{1, 2, 2} << "DUT3 ● ◉";
    QTest::newRow("run ends") << QList<int>{1, 2, -2} << "DUT3 ●";
    QTest::newRow("run ends, disconnected") << QList<int>{1, 2, -2, -1} << "DUT3";
    QTest::newRow("disconnected while running") << QList<int>{1, 2, -1} << "DUT3";
    QTest::newRow("running without session") << QList<int>{2} << "DUT3 ◉";
    QTest::newRow("not running, nothing to drop") << QList<int>{1, -2} << "DUT3 ●";
}

void TestKelvaronDutWidget::titleMarks()
{
    QFETCH(QList<int>, steps);
    QFETCH(QString, title);
    KelvaronDutsWidget grid(&ip);
    for (int step : steps) {
        // Index 2 is the third tab; a positive step sets the state and a negative one clears it.
        if (qAbs(step) == 1)
            grid.onDutConnectionStateChanged(2, step > 0);
        else
            grid.onDutExecutionStateChanged(2, step > 0);
    }
    QCOMPARE(grid.tabs()->tabText(2), title);
    // Indexes 7 and -1 are outside the grid, so the third title does not change.
    grid.onDutConnectionStateChanged(7, true); // ignored
    grid.onDutExecutionStateChanged(-1, true);
    QCOMPARE(grid.tabs()->tabText(2), title);
}

void TestKelvaronDutWidget::emptyIpWarns()
{
    QString none;
    KelvaronDutWidget console(0, &none);
    // answer collects the message boxes raised while it lives, with their titles, texts and icons.
    ModalAnswer answer;
    // An empty IP stops the connect with one warning box and leaves the controls as they were.
    ConsoleProbe(&console).click("connectButton");
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("错误")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("交换机的IP地址未设置。")});
    QCOMPARE(answer.shown().first().icon, QMessageBox::Warning);
    QCOMPARE(ConsoleProbe(&console).controls(), ConsoleProbe::disconnected());
}

void TestKelvaronDutWidget::failedConnectSaysSo()
{
    // Port 1 on loopback: nothing listens, the refusal comes at once.
    KelvaronSettings::instance()->sshPort = 1;
    // The port stays set on the shared settings instance for the rest of the run.
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    QSignalSpy state(&console, &KelvaronDutWidget::connectionStateChanged);
    probe.click("connectButton");
    // QTRY_COMPARE polls until the refusal arrives; the console shows a connecting row, then the
    // failure row, which alone is red.
    QTRY_COMPARE(probe.rows(), (QStringList{QStringLiteral("正在连接到交换机..."),
                                            QStringLiteral("连接交换机失败，请检查IP或网络配置。")}));
    QCOMPARE(probe.errorRows(), QStringList{QStringLiteral("连接交换机失败，请检查IP或网络配置。")});
    // No connection change is reported, and the controls fall back to disconnected.
    QCOMPARE(state.count(), 0);
    QCOMPARE(probe.controls(), ConsoleProbe::disconnected());
    QVERIFY(!console.isSessionUp());
}

void TestKelvaronDutWidget::outputReachesViewJoinedAndMasked()
{
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    // Chunks as the SSH layer may cut them: inside a line and between lines.
    console.onCommandOutputReceived(QStringLiteral("64 bytes from 10.0.0.1: icmp_seq=1 t"));
    // The first line is completed here by joining "t" and "tl=64"; the carriage return does not
    // reach the row.
    console.onCommandOutputReceived(QStringLiteral("tl=64\r\n64 bytes"));
    // The error arrives while the second output line is open; it shows first because a row appears
    // only once its line is complete.
    console.onCommandErrorReceived(QStringLiteral("bash: /usr/local/bin/zentak/network_setup.sh: denied\n"));
    console.onCommandOutputReceived(QStringLiteral(" from 10.0.0.1: icmp_seq=2 ttl=64\n"));
    // Masking turns the script path, together with the colon after it, into "***".
    QTRY_COMPARE(probe.rows(), (QStringList{QStringLiteral("64 bytes from 10.0.0.1: icmp_seq=1 ttl=64"),
                                            QStringLiteral("bash: *** denied"),
                                            QStringLiteral("64 bytes from 10.0.0.1: icmp_seq=2 ttl=64")}));
    QCOMPARE(probe.errorRows(), QStringList{QStringLiteral("bash: *** denied")});
}

void TestKelvaronDutWidget::commandEndLineColour_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("red");
    // Zero is shown normally; any other exit code here, the negative one included, makes the end
    // row red.
    QTest::newRow("success") << 0 << false;
    QTest::newRow("failure") << 1 << true;
    QTest::newRow("dropped") << -103 << true;
}

void TestKelvaronDutWidget::commandEndLineColour()
{
    QFETCH(int, code);
    QFETCH(bool, red);
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    console.onCommandOutputReceived(QStringLiteral("last words"));
    console.onCommandFinished(code);
    // The end row quotes the exit code, for example -103 in the dropped case.
    const QString end = QStringLiteral("命令执行完成 (退出码: %1)").arg(code);
    // The unterminated last line comes before the end line.
    QTRY_COMPARE(probe.rows(), (QStringList{QStringLiteral("last words"), end}));
    QCOMPARE(probe.errorRows().contains(end), red);
}

void TestKelvaronDutWidget::partialLineShowsAfterQuiet()
{
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    console.onCommandOutputReceived(QStringLiteral("Password: "));
    // After a quiet spell the unterminated prompt is shown, trimmed like any row, so its trailing
    // blank is gone.
    QTRY_COMPARE(probe.rows(), QStringList{QStringLiteral("Password:")});
}

void TestKelvaronDutWidget::mask_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The tool folder and anything under it, any word naming network_setup.sh even when relative,
    // and any absolute path ending in .sh become "***"; other relative .sh paths and plain text
    // stay, and each match is masked on its own.
    QTest::newRow("tool dir") << "ls /usr/local/bin/zentak" << "ls ***";
    QTest::newRow("file in tool dir") << "cat /usr/local/bin/zentak/network_setup.json x"
                                      << "cat *** x";
    QTest::newRow("setup script word") << "run network_setup.sh now" << "run *** now";
    QTest::newRow("relative setup script") << "./tmp/network_setup.sh" << "***";
    QTest::newRow("any absolute .sh") << "bash /tmp/apply_network.sh" << "bash ***";
    QTest::newRow("relative .sh kept") << "bash run.sh" << "bash run.sh";
    QTest::newRow("plain") << "64 bytes from 10.0.0.1" << "64 bytes from 10.0.0.1";
    QTest::newRow("two") << "/a.sh and /b/c.sh" << "*** and ***";
}

void TestKelvaronDutWidget::mask()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // maskConsoleText is called directly, without a console.
    QCOMPARE(maskConsoleText(text), shown);
}

void TestKelvaronDutWidget::saveEmptyConsoleAsksNothing()
{
    // The answerer records each request and cancels by returning an empty path.
    FileDialogs::setAnswerer([this](const FileDialogs::Request &r) {
        requests << r;
        return QString();
    });
    KelvaronDutWidget console(0, &ip);
    ModalAnswer answer;
    // With no rows there is nothing to save: no dialog is asked for and no box is shown.
    ConsoleProbe(&console).click("saveButton");
    QVERIFY(requests.isEmpty());
    QVERIFY(answer.shown().isEmpty());
}

void TestKelvaronDutWidget::saveWritesFileAndReports()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dut.txt"));
    FileDialogs::setAnswerer([this, path](const FileDialogs::Request &r) {
        requests << r;
        return path;
    });
    // Index 4 is DUT5, the name used in the suggested file.
    KelvaronDutWidget console(4, &ip);
    ConsoleProbe probe(&console);
    console.onCommandOutputReceived(QStringLiteral("first\nsecond\n"));
    QTRY_COMPARE(probe.rows().size(), 2);
    ModalAnswer answer;
    probe.click("saveButton");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().kind, FileDialogs::Request::Save);
    QCOMPARE(requests.first().caption, QStringLiteral("保存日志文件"));
    QCOMPARE(requests.first().filter, QStringLiteral("文本文件 (*.txt)"));
    // The suggested name is DUT5_log_ followed by eight date digits and six time digits, under the
    // home folder set in initTestCase.
    QVERIFY2(QRegularExpression(QStringLiteral("/DUT5_log_\\d{8}_\\d{6}\\.txt$")).match(requests.first().path).hasMatch(),
             qPrintable(requests.first().path));
    QVERIFY(requests.first().path.startsWith(QDir::homePath()));
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("保存成功")});
    // The success box names the path the dialog returned.
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("日志已保存到:\n") + path});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    QVERIFY(text.startsWith(QString(80, QLatin1Char('#')) + QLatin1Char('\n')));
    // After the header come a blank line, the title and a blank line, then the rows, the first one
    // tagged as output.
    QVERIFY(text.contains(QStringLiteral("\n\nVorn Bench\n\n[信息] [")));
    QVERIFY(text.endsWith(QStringLiteral("] second\n")));
}

void TestKelvaronDutWidget::saveFailureReports()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/dut.txt"));
    // The dialog returns a path in a folder that does not exist, so the write fails.
    FileDialogs::setAnswerer([path](const FileDialogs::Request &) { return path; });
    KelvaronDutWidget console(0, &ip);
    console.onCommandOutputReceived(QStringLiteral("x\n"));
    QTRY_COMPARE(console.logModel()->rowCount(), 1);
    ModalAnswer answer;
    ConsoleProbe(&console).click("saveButton");
    QCOMPARE(answer.titles(), QStringList{QStringLiteral("保存失败")});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("无法保存日志到文件:\n") + path});
    // Failure gets a critical box that names the path.
    QCOMPARE(answer.shown().first().icon, QMessageBox::Critical);
}

void TestKelvaronDutWidget::doubleClickCopies()
{
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    console.resize(600, 400);
    console.show();
    // Rows get geometry only once the window is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.onCommandOutputReceived(QStringLiteral("copy me\n"));
    QTRY_COMPARE(console.logModel()->rowCount(), 1);
    QApplication::clipboard()->clear();
    // Waits until the first row is laid out, then checks that the point to be clicked really hits
    // that row.
    QTRY_VERIFY(probe.view()->visualRect(console.logModel()->index(0)).isValid());
    const QRect rect = probe.view()->visualRect(console.logModel()->index(0));
    QCOMPARE(probe.view()->indexAt(rect.center()), console.logModel()->index(0));
    QSignalSpy doubleClicked(probe.view(), &QAbstractItemView::doubleClicked);
    // QTest's double click carries no press of its own: a click first, as
    // the first half of a real double click.
    QTest::mouseClick(probe.view()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(probe.view()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(doubleClicked.count(), 1);
    // The whole row text, timestamp included, goes to the clipboard.
    QCOMPARE(QApplication::clipboard()->text(), console.logModel()->rowText(0));
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("] copy me")));
}

void TestKelvaronDutWidget::clearEmptiesView()
{
    KelvaronDutWidget console(0, &ip);
    console.onCommandOutputReceived(QStringLiteral("a\nb\n"));
    QTRY_COMPARE(console.logModel()->rowCount(), 2);
    // The clear button empties the model at once, with no drain to wait for.
    ConsoleProbe(&console).click("clearButton");
    QCOMPARE(console.logModel()->rowCount(), 0);
}

void TestKelvaronDutWidget::commandLineReturn()
{
    CommandLineEdit edit;
    QSignalSpy enter(&edit, &CommandLineEdit::enterPressed);
    QTest::keyClicks(&edit, QStringLiteral("ls"));
    // Both Return and Enter emit enterPressed, and neither clears the text.
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter);
    QCOMPARE(enter.count(), 2);
    QCOMPARE(edit.text(), QStringLiteral("ls"));
    // Other keys still edit normally.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("l"));
}

void TestKelvaronDutWidget::disconnectedConsoleIgnoresIpChange()
{
    KelvaronDutsWidget grid(&ip);
    QSignalSpy state(grid.console(0), &KelvaronDutWidget::connectionStateChanged);
    // With every console disconnected, a new switch IP changes no controls, adds no rows and
    // reports no connection change.
    grid.notifySwitchIpChanged();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(ConsoleProbe(grid.console(i)).controls(), ConsoleProbe::disconnected());
    QTest::qWait(150); // one drain: nothing may show
    for (int i = 0; i < 6; ++i)
        QVERIFY(ConsoleProbe(grid.console(i)).rows().isEmpty());
    QCOMPARE(state.count(), 0);
}

void TestKelvaronDutWidget::floodKeepsNewestRows()
{
    KelvaronDutWidget console(0, &ip);
    ConsoleProbe probe(&console);
    int n = 0;
    // 300 chunks of 100 lines: 30000 numbered lines, then the end row.
    for (int chunk = 0; chunk < 300; ++chunk) {
        QString text;
        for (int i = 0; i < 100; ++i)
            text += QString::number(++n) + QLatin1Char('\n');
        console.onCommandOutputReceived(text);
    }
    console.onCommandFinished(0);
    // Rows appear in the order received, so the end row shows only after the numbered lines.
    QTRY_VERIFY(probe.hasRow(QStringLiteral("命令执行完成 (退出码: 0)")));
    const QStringList rows = probe.rows();
    QCOMPARE(rows.size(), KelvaronDUTLogModel::MaxRows);
    QCOMPARE(rows.at(rows.size() - 2), QString::number(n));
    // The end row takes the last slot, so the numbered rows kept are one fewer: the newest is
    // 30000 and the oldest n − MaxRows + 2.
    QCOMPARE(rows.first(), QString::number(n - KelvaronDUTLogModel::MaxRows + 2));
}

QTEST_MAIN(TestKelvaronDutWidget)
#include "tst_kelvarondutwidget.moc"
