// The management-IP change against the sandboxed test board: the apply flow
// through the main window, and the failure paths that must leave the
// settings as they were. The board's reboot is a stand-in that only logs, so
// the board keeps its address and every test starts from the same board.

#include "boardshell.h"
#include "kelvaronipconfigdialog.h"
#include "kelvaronsettings.h"
#include "kelvaronwidget.h"
#include "kelvaronwindow.h"
#include "modalanswer.h"
#include "netplantexts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// init replaces this file with the single line "old: 1", so the backup check knows exactly what it
// held before.
const QString kNetplan = QStringLiteral("/etc/netplan/01-netcfg.yaml");
const QString kNewIp = QStringLiteral("192.168.1.160");

// Matches the exact visible text and returns null when nothing matches, so a renamed button makes
// the calling test crash at its click.
QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// On a non-zero exit it returns stderr wrapped in "<failed: ...>" instead of stdout, so a mismatch
// shows why the command failed.
QByteArray onBoard(const QString &command)
{
    const BoardShell::Result r = BoardShell::run(QStringLiteral("board"), command);
    return r.exitCode == 0 ? r.out : QByteArray("<failed: ") + r.err + ">";
}

// The board's reboot only appends a line to reboot.log under BOARD_RUN, so the line count is the
// number of reboots; a missing log counts as 0.
int rebootCount()
{
    QFile log(qEnvironmentVariable("BOARD_RUN") + QStringLiteral("/reboot.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count('\n');
}

QStringList boxTitles(const ModalAnswer &answer)
{
    return answer.titles();
}

} // namespace

class TestIpConfigBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void testConnectionSucceeds();
    void applyThroughTheWindow();
    void failureLeavesSettings_data();
    void failureLeavesSettings();
    void unsavedSettingsAreShown();

private:
    QByteArray iniBefore;
};

void TestIpConfigBoard::initTestCase()
{
    // Skips the whole class when no board is available. Port, user and password are set once here,
    // while the IP is reset before each test in init.
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    KelvaronSettings *settings = KelvaronSettings::instance();
    settings->sshPort = static_cast<std::uint32_t>(BoardShell::boardPort());
    settings->sshUser = BoardShell::boardUser();
    settings->sshPassword = BoardShell::boardPassword();
}

void TestIpConfigBoard::init()
{
    KelvaronSettings *settings = KelvaronSettings::instance();
    // Each test starts with the board IP saved. The saved INI is kept in iniBefore for byte
    // comparison. The board's netplan folder, script and temporary YAML are removed and rebuilt
    // with one known file, and the closing "echo ok" proves the whole chain ran.
    settings->ip = BoardShell::boardIp();
    QVERIFY(settings->saveSettings());
    QFile ini(settings->iniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    iniBefore = ini.readAll();
    QCOMPARE(onBoard(QStringLiteral("rm -rf /etc/netplan /tmp/apply_network.sh /tmp/01-netcfg.yaml && "
                                    "mkdir -p /etc/netplan && printf 'old: 1\\n' > %1 && echo ok")
                         .arg(kNetplan)),
             QByteArray("ok\n"));
}

void TestIpConfigBoard::testConnectionSucceeds()
{
    KelvaronIPConfigDialog dialog;
    QCOMPARE(dialog.currentEdit()->text(), BoardShell::boardIp());
    ModalAnswer answer;
    button(&dialog, "测试连接")->click();
    QCOMPARE(boxTitles(answer), QStringList{"测试成功"});
    QCOMPARE(answer.texts(), QStringList{QStringLiteral("连接交换机 %1 成功。").arg(BoardShell::boardIp())});
}

void TestIpConfigBoard::applyThroughTheWindow()
{
    const QString oldIp = BoardShell::boardIp();
    const int reboots = rebootCount();
    auto *window = new KelvaronWindow;
    QList<SwitchConfig> configs;
    // Three benches, with the middle one on another IP, so the test can check that only tabs using
    // the changed address follow it.
    for (int i = 0; i < 3; ++i) {
        SwitchConfig config = KelvaronSettings::instance()->defaultSwitchConfig();
        config.ip = i == 1 ? QStringLiteral("10.0.0.5") : oldIp;
        configs << config;
    }
    window->rebuildTabs(configs);
    auto *tabs = window->findChild<QTabWidget *>();
    QCOMPARE(tabs->count(), 3);
    auto bench = [tabs](int i) { return qobject_cast<KelvaronWidget *>(tabs->widget(i)); };

    // The dialog is modal: fill it in and press apply once it shows, then
    // close it, as a user would.
    QString shownIp;
    // The menu action blocks in the modal dialog, so a timer polls every 20 ms and stops itself at
    // the first sight of the dialog, which makes its actions run once.
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, [&driver, &shownIp]() {
        auto *dialog = qobject_cast<KelvaronIPConfigDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        driver.stop();
        dialog->newEdit()->setText(kNewIp);
        button(dialog, "应用配置")->click();
        shownIp = dialog->currentEdit()->text();
        button(dialog, "关闭")->click();
    });
    driver.start();
    // Answers the confirmation with Yes and the result box with Ok, and records each box's title
    // and text.
    ModalAnswer answer({QMessageBox::Yes, QMessageBox::Ok});
    // Returns only after the timer has closed the dialog, so the checks below see the finished
    // apply.
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == QStringLiteral("交换机IP设置"))
            a->trigger();

    // The confirmation comes first, then the success box whose text carries the new IP.
    QCOMPARE(boxTitles(answer), (QStringList{"确认应用配置", "配置成功"}));
    QCOMPARE(answer.texts().last(),
             QStringLiteral("交换机IP配置已成功应用，建议重启交换机后进行测试。\n新IP地址: %1").arg(kNewIp));
    QCOMPARE(shownIp, kNewIp);
    QCOMPARE(KelvaronSettings::instance()->ip, kNewIp);
    QFile ini(KelvaronSettings::instance()->iniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains(kNewIp.toUtf8()));
    QCOMPARE(bench(0)->switchConfig().ip, kNewIp);
    QCOMPARE(bench(1)->switchConfig().ip, QStringLiteral("10.0.0.5"));
    QCOMPARE(bench(2)->switchConfig().ip, kNewIp);

    // What the script left on the board.
    QCOMPARE(onBoard("cat " + kNetplan), (buildNetplanConfig(kNewIp) + "\n").toUtf8());
    // The new file must be mode 600, and the .bak copy must hold the old one-line content.
    QCOMPARE(onBoard("stat -c %a " + kNetplan), QByteArray("600\n"));
    QCOMPARE(onBoard("cat " + kNetplan + ".bak"), QByteArray("old: 1\n"));
    // The connection closes at the marker; the script goes on to its reboot.
    QTRY_COMPARE_WITH_TIMEOUT(rebootCount(), reboots + 1, 10000);
    window->close();
}

void TestIpConfigBoard::failureLeavesSettings_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // An address that cannot be reached fails at the first step; prepare is "true" so that nothing
    // on the board changes.
    QTest::newRow("unreachable") << "192.168.1.199" << "true" << "连接失败" << "无法连接到当前IP 192.168.1.199。";
    // A folder where the script goes: the upload cannot write it.
    QTest::newRow("upload refused") << BoardShell::boardIp() << "mkdir -p /tmp/apply_network.sh/keep"
                                    << "上传失败" << "无法上传网络配置脚本到交换机。";
    // No netplan folder to copy into: the script stops before the marker.
    QTest::newRow("no marker") << BoardShell::boardIp() << "rm -rf /etc/netplan && touch /etc/netplan" << "配置超时"
                               << "网络配置脚本执行超时或未返回成功标志。\n请手动检查交换机状态。";
}

void TestIpConfigBoard::failureLeavesSettings()
{
    QFETCH(QString, current);
    QFETCH(QString, prepare);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The trailing "echo ok" proves that the preparation succeeded before the dialog runs.
    QCOMPARE(onBoard(prepare + " && echo ok"), QByteArray("ok\n"));
    const int reboots = rebootCount();
    KelvaronIPConfigDialog dialog;
    QSignalSpy changed(&dialog, &KelvaronIPConfigDialog::sigSwitchIPChanged);
    dialog.currentEdit()->setText(current);
    dialog.newEdit()->setText(kNewIp);
    ModalAnswer answer({QMessageBox::Yes, QMessageBox::Ok});
    // Whichever step fails, the same checks follow. No IP-changed signal, an unchanged current-IP
    // field, settings and INI byte-identical to before, an enabled apply button, no override
    // cursor left and no reboot.
    button(&dialog, "应用配置")->click();
    QCOMPARE(boxTitles(answer), (QStringList{"确认应用配置", title}));
    QCOMPARE(answer.texts().last(), text);
    QVERIFY(changed.isEmpty());
    QCOMPARE(dialog.currentEdit()->text(), current);
    QCOMPARE(KelvaronSettings::instance()->ip, BoardShell::boardIp());
    QFile ini(KelvaronSettings::instance()->iniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), iniBefore);
    QVERIFY(button(&dialog, "应用配置")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(rebootCount(), reboots);
    // Its result is not checked; init clears the same paths again before the next test.
    onBoard(QStringLiteral("rm -rf /etc/netplan /tmp/apply_network.sh; echo ok"));
}

void TestIpConfigBoard::unsavedSettingsAreShown()
{
    KelvaronSettings *settings = KelvaronSettings::instance();
    const QString iniPath = settings->iniPath;
    // A folder where the settings file should go: the board changes, the file cannot.
    settings->iniPath = QStringLiteral("config/kelvaron/blocked.ini");
    QVERIFY(QDir().mkpath(settings->iniPath));
    KelvaronIPConfigDialog dialog;
    QSignalSpy changed(&dialog, &KelvaronIPConfigDialog::sigSwitchIPChanged);
    dialog.newEdit()->setText(kNewIp);
    ModalAnswer answer({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
    button(&dialog, "应用配置")->click();
    settings->iniPath = iniPath;
    QCOMPARE(boxTitles(answer), (QStringList{"确认应用配置", "配置成功", "保存失败"}));
    QCOMPARE(answer.shown().last().icon, QMessageBox::Warning);
    // The signal still fires and the in-memory IP changes; only the third, warning box tells that
    // the file was not saved.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(settings->ip, kNewIp);
}

QTEST_MAIN(TestIpConfigBoard)
#include "tst_ipconfigboard.moc"
