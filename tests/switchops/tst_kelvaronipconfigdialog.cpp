// KelvaronIPConfigDialog without a board: its layout, the refusals that come
// before any connection, the marker watch, and the netplan file as the real
// netplan parser reads it. The board paths are in tst_ipconfigboard.

#include "applymarkerwatch.h"
#include "kelvaronipconfigdialog.h"
#include "kelvaronsettings.h"
#include "logcapture.h"
#include "modalanswer.h"
#include "netplantexts.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the first push button under root whose text equals text exactly, or nullptr when none
// matches.
QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Returns the whole file, or an empty array when it cannot be opened, so a file that was never
// generated shows up as a failed contains() check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKelvaronIPConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layout();
    void currentAddressDefault_data();
    void currentAddressDefault();
    void applyRefusedBeforeConnecting_data();
    void applyRefusedBeforeConnecting();
    void testConnectionRefusesBadAddress();
    void testConnectionReportsFailure();
    void markerFound_data();
    void markerFound();
    void netplanParsesTheFile_data();
    void netplanParsesTheFile();
};

void TestKelvaronIPConfigDialog::init()
{
    KelvaronSettings *settings = KelvaronSettings::instance();
    // Runs before each test function: the singleton keeps its address across tests, and
    // applyRefusedBeforeConnecting relies on it being this value to show that nothing was saved.
    settings->ip = QStringLiteral("192.168.1.120");
}

void TestKelvaronIPConfigDialog::layout()
{
    KelvaronIPConfigDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("交换机IP设置"));
    // The title bar must not offer the context-help button.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.minimumWidth(), 400);
    QVERIFY(dialog.findChild<QGroupBox *>());
    QCOMPARE(dialog.findChild<QGroupBox *>()->title(), QStringLiteral("IP地址设置"));
    QCOMPARE(dialog.currentEdit()->placeholderText(), QStringLiteral("例如: 192.168.1.120"));
    QCOMPARE(dialog.newEdit()->placeholderText(), QStringLiteral("例如: 192.168.1.160"));
    QCOMPARE(dialog.newEdit()->text(), QString());
    QCOMPARE(button(&dialog, "测试连接")->toolTip(), QStringLiteral("测试与当前IP的连接"));
    QCOMPARE(button(&dialog, "应用配置")->toolTip(), QStringLiteral("将新IP应用到交换机"));
    QVERIFY(button(&dialog, "关闭"));
    // The validator refuses what the slots would refuse.
    for (QLineEdit *edit : {dialog.currentEdit(), dialog.newEdit()}) {
        QVERIFY(edit->validator());
        QString text = QStringLiteral("192.168.1.256");
        int pos = 0;
        // An octet above 255 is Invalid, not merely Intermediate, so it cannot even be typed; a
        // leading zero as in 010 is Acceptable, so the validator checks ranges but not zero
        // padding.
        QCOMPARE(edit->validator()->validate(text, pos), QValidator::Invalid);
        text = QStringLiteral("010.1.1.1");
        QCOMPARE(edit->validator()->validate(text, pos), QValidator::Acceptable);
    }
}

void TestKelvaronIPConfigDialog::currentAddressDefault_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("saved") << "10.0.0.9" << "10.0.0.9";
    QTest::newRow("none saved") << "" << "192.168.1.120";
}

void TestKelvaronIPConfigDialog::currentAddressDefault()
{
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    KelvaronSettings::instance()->ip = saved;
    KelvaronIPConfigDialog dialog;
    QCOMPARE(dialog.currentEdit()->text(), shown);
}

void TestKelvaronIPConfigDialog::applyRefusedBeforeConnecting_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("boxes");
    // Every row ends before a connection; boxes lists the boxes shown, in order, each as "title:
    // text".
    const QStringList invalid{"无效的IP地址: 请输入有效的当前IP和新IP地址。"};
    QTest::newRow("current out of range") << "192.168.1.256" << "192.168.1.160" << true << invalid;
    QTest::newRow("new empty") << "192.168.1.120" << "" << true << invalid;
    // Text after the address makes it invalid, so it gets the same box as an out-of-range octet.
    QTest::newRow("new with shell text") << "192.168.1.120" << "192.168.1.160; reboot" << true << invalid;
    // The new address has blanks around it and still counts as equal, so both addresses are
    // trimmed before they are compared.
    QTest::newRow("equal") << "192.168.1.120" << " 192.168.1.120 " << true
                           << QStringList{"IP地址相同: 当前IP和新IP地址相同。"};
    // Only when both addresses pass does the question appear; answering No ends the apply without
    // connecting.
    QTest::newRow("question answered No")
        << "192.168.1.120" << "192.168.1.160" << false
        << QStringList{"确认应用配置: 确定要将交换机IP地址从 192.168.1.120 更改为 192.168.1.160 吗？\n\n"
                       "注意：应用后，与交换机的当前连接将断开。"};
}

void TestKelvaronIPConfigDialog::applyRefusedBeforeConnecting()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(bool, confirm);
    QFETCH(QStringList, boxes);
    KelvaronIPConfigDialog dialog;
    QSignalSpy changed(&dialog, &KelvaronIPConfigDialog::sigSwitchIPChanged);
    dialog.currentEdit()->setText(current);
    dialog.newEdit()->setText(next);
    Common::LogCapture log;
    // The queue holds one answer; rows that show only an error box use it on that box, and the No
    // row uses it on the question.
    ModalAnswer answer({confirm ? QMessageBox::Yes : QMessageBox::No});
    button(&dialog, "应用配置")->click();
    QStringList shown;
    for (const ModalAnswer::Box &box : answer.shown())
        shown << box.title + ": " + box.text;
    QCOMPARE(shown, boxes);
    QVERIFY(changed.isEmpty());
    // In every row the saved address is untouched and sigSwitchIPChanged is never emitted.
    QCOMPARE(KelvaronSettings::instance()->ip, QStringLiteral("192.168.1.120"));
    // No log line may mention "connect", which shows that no connection was attempted.
    for (const Common::LogLine &line : log.lines())
        QVERIFY2(line.text.find("connect") == std::string::npos, line.text.c_str());
    // After a refusal the apply button is enabled, ready for another try.
    QVERIFY(button(&dialog, "应用配置")->isEnabled());
}

void TestKelvaronIPConfigDialog::testConnectionRefusesBadAddress()
{
    KelvaronIPConfigDialog dialog;
    // Three octets fail the address check, so the test shows one box and never connects.
    dialog.currentEdit()->setText(QStringLiteral("1.2.3"));
    ModalAnswer answer;
    button(&dialog, "测试连接")->click();
    QCOMPARE(answer.titles(), QStringList{"无效的IP地址"});
    QCOMPARE(answer.texts(), QStringList{"请输入有效的当前IP地址。"});
}

void TestKelvaronIPConfigDialog::testConnectionReportsFailure()
{
    // A loopback port nobody answers on: the connection is refused at once.
    QTcpServer placeholder;
    // The OS picks a free loopback port; after close() nothing listens there, so the connection is
    // refused at once instead of waiting for a timeout.
    QVERIFY(placeholder.listen(QHostAddress::LocalHost));
    const quint16 port = placeholder.serverPort();
    placeholder.close();
    KelvaronSettings::instance()->sshPort = port;
    KelvaronIPConfigDialog dialog;
    dialog.currentEdit()->setText(QStringLiteral("127.0.0.1"));
    ModalAnswer answer;
    button(&dialog, "测试连接")->click();
    // Restored straight after the click and before any check, because a failing QCOMPARE returns
    // early and would leave the closed port in the singleton for later tests.
    KelvaronSettings::instance()->sshPort = 22;
    QCOMPARE(answer.titles(), QStringList{"测试失败"});
    QCOMPARE(answer.texts(), QStringList{"无法连接到 127.0.0.1，请检查IP地址和网络。"});
    // The test button is enabled again once the failure has been reported.
    QVERIFY(button(&dialog, "测试连接")->isEnabled());
}

void TestKelvaronIPConfigDialog::markerFound_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("found");
    // The marker matches without regard to case and also after other lines; a cut-off marker, an
    // error line or empty output must not count.
    QTest::newRow("script line") << "FLAG:Apply network configuration\n" << true;
    QTest::newRow("lower case") << "flag:apply network configuration\n" << true;
    QTest::newRow("after other lines") << "cp: done\nFLAG:Apply network configuration\n" << true;
    QTest::newRow("error line") << "ERROR: Invalid temporary network configuration file!\n" << false;
    QTest::newRow("partial") << "FLAG:Appl" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKelvaronIPConfigDialog::markerFound()
{
    QFETCH(QString, output);
    QFETCH(bool, found);
    // Whole, and split into two chunks at every position: the reader hands
    // over whatever one poll cycle read.
    for (int cut = 0; cut <= output.size(); ++cut) {
        // A fresh watch for each cut, so seen() reflects only this split; feed() must carry text
        // across calls, since cut 4 hands over "FLAG" and then ":Apply network configuration\n".
        ApplyMarkerWatch watch(QStringLiteral("FLAG:Apply"));
        watch.feed(output.left(cut));
        watch.feed(output.mid(cut));
        QVERIFY2(watch.seen() == found, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // One character at a time.
    ApplyMarkerWatch watch(QStringLiteral("FLAG:Apply"));
    // The hardest split: one character per feed() call.
    for (const QChar c : output)
        watch.feed(QString(c));
    QCOMPARE(watch.seen(), found);
}

void TestKelvaronIPConfigDialog::netplanParsesTheFile_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("192.168.1.160") << "192.168.1.160";
    QTest::newRow("10.20.30.40") << "10.20.30.40";
}

void TestKelvaronIPConfigDialog::netplanParsesTheFile()
{
    QFETCH(QString, address);
    // Searched for on PATH; without it the test is skipped instead of failing.
    const QString netplan = QStandardPaths::findExecutable(QStringLiteral("netplan"));
    if (netplan.isEmpty())
        QSKIP("netplan is not installed (package netplan.io, see scripts/setup.sh): the YAML is not parsed here");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("etc/netplan")));
    // The path under etc/netplan inside the temporary root, where generate --root-dir reads its
    // input.
    QFile yaml(root.filePath(QStringLiteral("etc/netplan/01-netcfg.yaml")));
    QVERIFY(yaml.open(QIODevice::WriteOnly));
    // As the apply script's here-document leaves it: the text and one line feed.
    yaml.write((buildNetplanConfig(address) + QLatin1Char('\n')).toUtf8());
    yaml.close();
    // Read and write for the owner only, so the file mode does not draw a permissions warning from
    // netplan.
    yaml.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // Only the temporary folder is read and written: never the machine's /etc.
    QProcess run;
    run.start(netplan, {QStringLiteral("generate"), QStringLiteral("--root-dir"), root.path()});
    // Waits up to 60 s; a nonzero exit prints netplan's stderr as the failure message.
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().constData());

    // generate writes systemd-networkd files under run/systemd/network in the root, named
    // 10-netplan-<interface>.
    const QString networkd = root.filePath(QStringLiteral("run/systemd/network/"));
    const QByteArray network = readFile(networkd + QStringLiteral("10-netplan-br0.network"));
    const QByteArray netdev = readFile(networkd + QStringLiteral("10-netplan-br0.netdev"));
    // The generated files must show the address with a /24 prefix on br0, br0 as a bridge with the
    // MAC deriveBridgeMac gives for that address, and eth0 attached to br0.
    QVERIFY2(network.contains(("Address=" + address + "/24").toUtf8()), network.constData());
    QVERIFY2(netdev.contains("Name=br0") && netdev.contains("Kind=bridge"), netdev.constData());
    QVERIFY2(netdev.contains(("MACAddress=" + deriveBridgeMac(address)).toUtf8()), netdev.constData());
    const QByteArray eth0 = readFile(networkd + QStringLiteral("10-netplan-eth0.network"));
    QVERIFY2(eth0.contains("Bridge=br0"), eth0.constData());
}

QTEST_MAIN(TestKelvaronIPConfigDialog)
#include "tst_kelvaronipconfigdialog.moc"
