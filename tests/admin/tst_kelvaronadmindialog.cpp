// The administrator console without a board: layout and states, the refused
// connection lines, the password prompt, the recent-command menu and the
// profile export and import. Board paths are in tst_adminboard.

#include "admintestsupport.h"
#include "filedialogs.h"
#include "kelvaronadmindialog.h"
#include "modalanswer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using AdminTest::button;

namespace {

// Looks up a line edit by object name anywhere under root; null when none matches.
QLineEdit *edit(QWidget *root, const char *name)
{
    return root->findChild<QLineEdit *>(QLatin1String(name));
}

// Radio buttons are told apart by their visible text; the first match wins, null if none.
QRadioButton *radio(QWidget *root, const QString &text)
{
    for (QRadioButton *r : root->findChildren<QRadioButton *>())
        if (r->text() == text)
            return r;
    return nullptr;
}

// Flattens the button's menu into texts, writing separators as a vertical bar so a whole menu
// layout compares as one list; the button must have a menu.
QStringList menuTexts(QPushButton *historyButton)
{
    QStringList texts;
    for (QAction *a : historyButton->menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// Group boxes are matched by title; returns the first match or null.
QGroupBox *group(QWidget *root, const QString &title)
{
    for (QGroupBox *g : root->findChildren<QGroupBox *>())
        if (g->title() == title)
            return g;
    return nullptr;
}

} // namespace

class TestKelvaronAdminDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void layoutAndDisconnectedState();
    void modeSwitchesBrowseButton();
    void refusedConnectionLine_data();
    void refusedConnectionLine();
    void cancelledPasswordConnectsNothing();
    void exportThenImportRestores();
    void exportFailureIsShown();
    void import_data();
    void import();
    void recentMenuFillsCommandWithoutRunning();
    void browseFillsEmptyRemotePath();

private:
    // Scratch folder for every profile file the tests write, removed with the test object.
    QTemporaryDir tmp;
};

void TestKelvaronAdminDialog::initTestCase()
{
    // Every file-based test writes under tmp, so the run stops early if it could not be created.
    QVERIFY(tmp.isValid());
}

void TestKelvaronAdminDialog::cleanup()
{
    // Clears the file-dialog answerer after each test so a lambda holding a finished test's locals
    // by reference is never called again.
    FileDialogs::setAnswerer({});
}

void TestKelvaronAdminDialog::layoutAndDisconnectedState()
{
    // A new dialog is disconnected: connect, import and export work, while upload, command,
    // history and disconnect controls stay disabled.
    KelvaronAdminDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("交换机管理"));
    QCOMPARE(dialog.size(), QSize(640, 480));
    // The context-help button is removed from the title bar.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(edit(&dialog, "remotePathEdit")->text(), QStringLiteral("/tmp"));
    QCOMPARE(edit(&dialog, "connectionEdit")->placeholderText(),
             QStringLiteral("user@host:port (例如: zentak@192.168.1.1:22)"));
    QVERIFY(radio(&dialog, "文件夹")->isChecked());
    QVERIFY(button(&dialog, "connectButton")->isEnabled());
    QVERIFY(button(&dialog, "importButton")->isEnabled());
    QVERIFY(button(&dialog, "exportButton")->isEnabled());
    QVERIFY(!button(&dialog, "disconnectButton")->isEnabled());
    QVERIFY(!group(&dialog, "文件上传")->isEnabled());
    QVERIFY(!group(&dialog, "命令执行")->isEnabled());
    QVERIFY(!button(&dialog, "executeButton")->isEnabled());
    QVERIFY(!button(&dialog, "stopButton")->isEnabled());
    QVERIFY(!button(&dialog, "historyButton")->isEnabled());
    // The output pane is read-only and uses a 9-point Courier New font.
    auto *output = dialog.findChild<QTextEdit *>(QStringLiteral("outputEdit"));
    QVERIFY(output->isReadOnly());
    QCOMPARE(output->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(output->font().pointSize(), 9);
}

void TestKelvaronAdminDialog::modeSwitchesBrowseButton()
{
    KelvaronAdminDialog dialog;
    // show() is needed because isVisible stays false for widgets whose window was never shown.
    dialog.show();
    QVERIFY(!button(&dialog, "browseFileButton")->isVisible());
    QVERIFY(button(&dialog, "browseFolderButton")->isVisible());
    // The group is disabled until connected: set the mode as an import does.
    radio(&dialog, "文件")->setChecked(true);
    QVERIFY(button(&dialog, "browseFileButton")->isVisible());
    QVERIFY(!button(&dialog, "browseFolderButton")->isVisible());
    radio(&dialog, "文件夹")->setChecked(true);
    QVERIFY(!button(&dialog, "browseFileButton")->isVisible());
}

void TestKelvaronAdminDialog::refusedConnectionLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("no user") << "@192.168.1.120:22";
    QTest::newRow("nothing after at") << "root@";
    // 65536 is one above the largest valid port; the blank-only row trims to empty.
    QTest::newRow("port out of range") << "root@192.168.1.120:65536";
}

void TestKelvaronAdminDialog::refusedConnectionLine()
{
    QFETCH(QString, line);
    KelvaronAdminDialog dialog;
    edit(&dialog, "connectionEdit")->setText(line);
    // The password answerer is installed so a prompt would be recorded; seen() staying false
    // proves the line is refused before any prompt.
    AdminTest::InputAnswer password(QStringLiteral("x"), false);
    ModalAnswer answer;
    button(&dialog, "connectButton")->click();
    QCOMPARE(answer.titles(), QStringList{"连接格式错误"});
    QCOMPARE(answer.texts(), QStringList{"请输入有效的连接地址，格式: user@host:port"});
    QVERIFY(!password.seen());
    // After the refusal the connect button stays enabled so the line can be corrected.
    QVERIFY(button(&dialog, "connectButton")->isEnabled());
}

void TestKelvaronAdminDialog::cancelledPasswordConnectsNothing()
{
    KelvaronAdminDialog dialog;
    edit(&dialog, "connectionEdit")->setText(QStringLiteral("zentak@192.168.1.1:2222"));
    AdminTest::InputAnswer password(QString(), true);
    ModalAnswer answer;
    button(&dialog, "connectButton")->click();
    // The prompt was shown, its label naming user and host without the port; cancelling it shows
    // no message box, leaves the dialog disconnected and writes nothing to the output.
    QVERIFY(password.seen());
    QCOMPARE(password.label(), QStringLiteral("请输入zentak@192.168.1.1的密码:"));
    QVERIFY(answer.shown().isEmpty());
    QVERIFY(button(&dialog, "connectButton")->isEnabled());
    QVERIFY(!button(&dialog, "disconnectButton")->isEnabled());
    QVERIFY(dialog.findChild<QTextEdit *>()->toPlainText().isEmpty());
}

void TestKelvaronAdminDialog::exportThenImportRestores()
{
    // The profiles subfolder does not exist yet, so a successful export has to create it.
    const QString path = tmp.filePath(QStringLiteral("profiles/ssh_config.json"));
    QString asked;
    FileDialogs::setAnswerer([&](const FileDialogs::Request &r) {
        asked = r.caption + " | " + r.filter;
        return path;
    });
    {
        KelvaronAdminDialog source;
        // An imported list sets the recent commands as the file has them.
        QFile seed(tmp.filePath(QStringLiteral("seed.json")));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"recentCommands": ["uname -a", "ls /tmp"]})");
        seed.close();
        FileDialogs::setAnswerer([&](const FileDialogs::Request &) { return seed.fileName(); });
        {
            ModalAnswer seeded;
            button(&source, "importButton")->click();
            // The inner scope ends seeded before the export, so only exported records the export's
            // message box.
            QCOMPARE(seeded.titles(), QStringList{"导入成功"});
        }

        // Blanks around the connection line and non-ASCII paths must come back exactly after the
        // round trip.
        edit(&source, "connectionEdit")->setText(QStringLiteral(" root@192.168.1.120:22 "));
        edit(&source, "localPathEdit")->setText(QStringLiteral("/home/用户/上传 目录"));
        edit(&source, "remotePathEdit")->setText(QStringLiteral("/tmp/目标"));
        radio(&source, "文件")->setChecked(true);
        // This answerer also records the suggested start path, which must be ssh_config.json in
        // the home folder.
        FileDialogs::setAnswerer([&](const FileDialogs::Request &r) {
            asked = r.caption + " | " + r.path + " | " + r.filter;
            return path;
        });
        ModalAnswer exported;
        button(&source, "exportButton")->click();
        QCOMPARE(asked, "导出SSH配置 | " + QDir::homePath() + "/ssh_config.json | JSON文件 (*.json)");
        QCOMPARE(exported.titles(), QStringList{"导出成功"});
        QCOMPARE(exported.texts(), QStringList{"SSH配置已成功导出到: " + path});
    }
    // No temporary file is left beside the profile.
    QCOMPARE(QDir(tmp.filePath("profiles")).entryList(QDir::Files | QDir::Hidden), QStringList{"ssh_config.json"});

    // The source dialog is destroyed; this new dialog gets everything from the exported file
    // alone.
    KelvaronAdminDialog target;
    ModalAnswer imported;
    button(&target, "importButton")->click();
    QCOMPARE(imported.titles(), QStringList{"导入成功"});
    QCOMPARE(imported.texts(), QStringList{"SSH配置已成功导入。"});
    // The connection line comes back with its blanks, untrimmed.
    QCOMPARE(edit(&target, "connectionEdit")->text(), QStringLiteral(" root@192.168.1.120:22 "));
    QCOMPARE(edit(&target, "localPathEdit")->text(), QStringLiteral("/home/用户/上传 目录"));
    QCOMPARE(edit(&target, "remotePathEdit")->text(), QStringLiteral("/tmp/目标"));
    QVERIFY(radio(&target, "文件")->isChecked());
    // Recent commands imported into the source pass through the export into the new dialog in
    // their file order.
    QCOMPARE(target.recentCommandList(), (QStringList{"uname -a", "ls /tmp"}));
}

void TestKelvaronAdminDialog::exportFailureIsShown()
{
    // A folder stands where the file should go.
    const QString path = tmp.filePath(QStringLiteral("taken.json"));
    // mkpath leaves a directory at the profile's path, so the export cannot write a file there.
    QVERIFY(QDir().mkpath(path));
    FileDialogs::setAnswerer([&](const FileDialogs::Request &) { return path; });
    KelvaronAdminDialog dialog;
    ModalAnswer answer;
    button(&dialog, "exportButton")->click();
    QCOMPARE(answer.titles(), QStringList{"导出失败"});
    QVERIFY(answer.texts().first().startsWith(QStringLiteral("无法写入文件: ")));
    // The failed export leaves the directory in place.
    QVERIFY(QFileInfo(path).isDir());
}

void TestKelvaronAdminDialog::import_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    // An array or unparsable text gives the invalid-format text; a missing file gives the read
    // error, whose details are checked only by prefix.
    QTest::newRow("json array") << QByteArray("[\"a\"]") << true << "导入失败" << "文件格式无效。";
    QTest::newRow("not json") << QByteArray("{") << true << "导入失败" << "文件格式无效。";
    QTest::newRow("missing file") << QByteArray() << false << "导入失败" << "无法读取文件: ";
}

void TestKelvaronAdminDialog::import()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    // The data tag names the file, so each row has its own path and the missing-file row finds
    // nothing there.
    const QString path = tmp.filePath(QStringLiteral("import-%1.json").arg(QTest::currentDataTag()));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    FileDialogs::setAnswerer([&](const FileDialogs::Request &) { return path; });
    KelvaronAdminDialog dialog;
    // A value that a failed import must leave untouched.
    edit(&dialog, "connectionEdit")->setText(QStringLiteral("kept@host"));
    ModalAnswer answer;
    button(&dialog, "importButton")->click();
    QCOMPARE(answer.titles(), QStringList{title});
    QVERIFY2(answer.texts().first().startsWith(textStart), qPrintable(answer.texts().first()));
    QCOMPARE(edit(&dialog, "connectionEdit")->text(), QStringLiteral("kept@host"));
}

void TestKelvaronAdminDialog::recentMenuFillsCommandWithoutRunning()
{
    const QString path = tmp.filePath(QStringLiteral("recent.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The duplicate ip a is kept as imported: the menu lists entries in file order, then a
    // separator and the clear entry.
    file.write(R"({"recentCommands": ["ip a", "ls", "ip a"]})");
    file.close();
    FileDialogs::setAnswerer([&](const FileDialogs::Request &) { return path; });
    KelvaronAdminDialog dialog;
    ModalAnswer answer;
    button(&dialog, "importButton")->click();
    QPushButton *history = button(&dialog, "historyButton");
    QCOMPARE(menuTexts(history), (QStringList{"ip a", "ls", "ip a", "|", "清除历史命令"}));
    // Not connected: the menu cannot be opened.
    QVERIFY(!history->isEnabled());

    // Actions trigger although the button is disabled; choosing ls fills the command field only
    // and runs nothing, as the empty output shows.
    history->menu()->actions().at(1)->trigger();
    QCOMPARE(edit(&dialog, "commandEdit")->text(), QStringLiteral("ls"));
    QVERIFY(dialog.findChild<QTextEdit *>()->toPlainText().isEmpty());

    // The last action clears the history; the command field keeps ls, and QTRY_VERIFY lets the
    // event loop run until the menu is empty.
    history->menu()->actions().last()->trigger();
    QCOMPARE(edit(&dialog, "commandEdit")->text(), QStringLiteral("ls"));
    QTRY_VERIFY(history->menu()->actions().isEmpty());
    QVERIFY(dialog.recentCommandList().isEmpty());
    // An empty history keeps the button disabled.
    QVERIFY(!history->isEnabled());
}

void TestKelvaronAdminDialog::browseFillsEmptyRemotePath()
{
    // A folder name with a blank and non-ASCII characters shows that the name is appended to the
    // remote path as is.
    const QString folder = tmp.filePath(QStringLiteral("上传 目录"));
    QVERIFY(QDir().mkpath(folder));
    QString asked;
    FileDialogs::setAnswerer([&](const FileDialogs::Request &r) {
        asked = r.caption + (r.kind == FileDialogs::Request::Directory ? " (folder)" : " (file)");
        return folder;
    });
    // The browse slot is invoked by name below because the upload group holding the browse buttons
    // is disabled while disconnected.
    KelvaronAdminDialog dialog;
    // The remote path starts as /tmp and is kept.
    QMetaObject::invokeMethod(&dialog, "onBrowseFolderClicked");
    QCOMPARE(asked, QStringLiteral("选择要上传的文件夹 (folder)"));
    QCOMPARE(edit(&dialog, "localPathEdit")->text(), folder);
    QCOMPARE(edit(&dialog, "remotePathEdit")->text(), QStringLiteral("/tmp"));
    edit(&dialog, "remotePathEdit")->clear();
    QMetaObject::invokeMethod(&dialog, "onBrowseFolderClicked");
    // With the remote path cleared, browsing fills it with /tmp plus the chosen folder's name,
    // here /tmp/上传 目录.
    QCOMPARE(edit(&dialog, "remotePathEdit")->text(), QStringLiteral("/tmp/上传 目录"));
}

QTEST_MAIN(TestKelvaronAdminDialog)
#include "tst_kelvaronadmindialog.moc"
