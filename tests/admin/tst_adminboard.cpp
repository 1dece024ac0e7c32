// The administrator console against the sandboxed test board: a folder tree
// arrives byte for byte, a failing file stops the upload, a command streams
// its output and Stop ends it.

#include "admintestsupport.h"
#include "boardshell.h"
#include "kelvaronadmindialog.h"
#include "modalanswer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using AdminTest::button;

namespace {

QLineEdit *edit(QWidget *root, const char *name)
{
    return root->findChild<QLineEdit *>(QLatin1String(name));
}

// Reads the dialog's output pane as plain text; every check on the log goes through this helper.
QString output(KelvaronAdminDialog &dialog)
{
    return dialog.findChild<QTextEdit *>(QStringLiteral("outputEdit"))->toPlainText();
}

// Creates any missing parent folders first, and succeeds only when the whole buffer was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// "sha256  ./relative/path" lines of every file, and "dir ./relative" lines
// of every folder, sorted: what the board must hold after the upload.
QStringList localManifest(const QString &root)
{
    QStringList lines;
    // Folders are listed as well as files, so an empty folder must also exist on the board for the
    // two manifests to match.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = "./" + QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            lines << "dir " + rel;
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        // Two spaces between the hash and the path, plus the ./ prefix, give the same form that
        // sha256sum prints for find's paths, so the two manifests compare line by line.
        lines << QString::fromLatin1(hash.result().toHex()) + "  " + rel;
    }
    lines.sort();
    return lines;
}

QStringList boardManifest(const QString &root)
{
    // Single quotes keep spaces and Chinese characters in the root intact. Running find from
    // inside the root prints paths that begin with ./, and xargs -r runs nothing when there are no
    // files.
    const BoardShell::Result r = BoardShell::run(
        QStringLiteral("board"),
        QStringLiteral("cd '%1' && { find . -mindepth 1 -type d -printf 'dir %p\\n'; "
                       "find . -type f -print0 | xargs -0 -r sha256sum; }")
            .arg(root));
    // Sorting the lines makes the comparison independent of the order in which find walks the
    // tree.
    QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

// init gives each case a freshly connected dialog and cleanup disconnects it, while tmp lives for
// the whole test class.
class TestAdminBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void folderTreeArrivesWhole();
    void failingFileStopsTheUpload();
    void singleFile();
    void commandStreamsAndStops();

private:
    std::unique_ptr<KelvaronAdminDialog> dialog;
    QTemporaryDir tmp;
};

// When no test board is reachable, the whole class is skipped rather than failed.
void TestAdminBoard::initTestCase()
{
    if (!BoardShell::available())
        QSKIP(BoardShell::unavailableReason());
    QVERIFY(tmp.isValid());
}

void TestAdminBoard::init()
{
    dialog = std::make_unique<KelvaronAdminDialog>();
    dialog->show();
    edit(dialog.get(), "connectionEdit")
        ->setText(QStringLiteral("%1@%2:%3").arg(BoardShell::boardUser(), BoardShell::boardIp()).arg(BoardShell::boardPort()));
    // InputAnswer is created before the click, so its timer is already polling inside the password
    // dialog's modal loop.
    AdminTest::InputAnswer password(BoardShell::boardPassword(), false);
    ModalAnswer answer;
    button(dialog.get(), "connectButton")->click();
    // No message box may appear while connecting; if one does, its texts are printed in the
    // failure message.
    QVERIFY2(answer.shown().isEmpty(), qPrintable(answer.texts().join('|')));
    QVERIFY(output(*dialog).contains(QStringLiteral("[系统] 已成功连接到 %1@%2:%3")
                                         .arg(BoardShell::boardUser(), BoardShell::boardIp())
                                         .arg(BoardShell::boardPort())));
    QVERIFY(button(dialog.get(), "disconnectButton")->isEnabled());
    QVERIFY(!button(dialog.get(), "connectButton")->isEnabled());
}

void TestAdminBoard::cleanup()
{
    if (dialog) {
        button(dialog.get(), "disconnectButton")->click();
        // The disconnect notice must be the last line in the pane before the dialog is destroyed.
        QVERIFY(output(*dialog).endsWith(QStringLiteral("[系统] 已断开连接")));
    }
    dialog.reset();
}

void TestAdminBoard::folderTreeArrivesWhole()
{
    // Spaces and Chinese characters in both the local and the remote names exercise the quoting
    // and encoding of paths.
    const QString local = tmp.filePath(QStringLiteral("tree 树"));
    QVERIFY(writeFile(local + "/read me.txt", "hello board\n"));
    QVERIFY(writeFile(local + "/配置 文件/网络 设置.json", "{\"ip\": \"192.168.1.120\"}\n"));
    QVERIFY(writeFile(local + "/配置 文件/deeper/a b c.sh", "#!/bin/sh\necho ok\n"));
    QVERIFY(QDir().mkpath(local + "/空 文件夹"));
    // 50 MB that no run of identical blocks could fake.
    QByteArray big;
    big.reserve(50 * 1024 * 1024);
    // An xorshift generator with a fixed seed produces the same 50 MB on every run.
    quint32 x = 2463534242u;
    while (big.size() < 50 * 1024 * 1024) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        big.append(reinterpret_cast<const char *>(&x), sizeof x);
    }
    QVERIFY(writeFile(local + "/大 文件.bin", big));
    big.clear();
    // Hidden entries stay behind.
    QVERIFY(writeFile(local + "/.hidden", "not sent\n"));
    const QStringList expected = [&] {
        QStringList lines = localManifest(local);
        // Drops the hidden file's line, if one was listed, so expected holds only what should
        // reach the board. value(0) is an empty string when no line matched.
        lines.removeAll(lines.filter(".hidden").value(0));
        return lines;
    }();

    const QString remote = QStringLiteral("/tmp/上传 测试");
    // Removes anything left by an earlier run, so the manifest reflects this upload only.
    BoardShell::run("board", "rm -rf '" + remote + "'");
    edit(dialog.get(), "localPathEdit")->setText(local);
    edit(dialog.get(), "remotePathEdit")->setText(remote);
    ModalAnswer answer;
    button(dialog.get(), "uploadButton")->click();
    QVERIFY2(answer.shown().isEmpty(), qPrintable(answer.texts().join('|')));
    const QString text = output(*dialog);
    // The four files are read me.txt, the JSON file, a b c.sh and the big file; neither the hidden
    // file nor the empty folder is counted.
    QVERIFY2(text.contains(QStringLiteral("[系统] 开始上传文件夹: %1 -> %2 (共4个文件)").arg(local, remote)),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("[系统] 文件夹上传完成: %1 -> %2 (共4个文件)").arg(local, remote)));
    // The big file's place among the four is not fixed, so any index from 1 to 4 is accepted.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\[系统\\] 上传文件 \\([1-4]/4\\): 大 文件\\.bin\n"))),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("[系统] 上传完成")));
    // The board's tree, including the empty folder, must match the local tree hash for hash.
    QCOMPARE(boardManifest(remote), expected);
    BoardShell::run("board", "rm -rf '" + remote + "'");
}

void TestAdminBoard::failingFileStopsTheUpload()
{
    const QString local = tmp.filePath(QStringLiteral("failing"));
    // Three files whose expected upload order makes b.txt the second of three.
    QVERIFY(writeFile(local + "/a.txt", "a\n"));
    QVERIFY(writeFile(local + "/b.txt", "b\n"));
    QVERIFY(writeFile(local + "/c.txt", "c\n"));
    const QString remote = QStringLiteral("/tmp/admin-failing");
    // A folder where b.txt should go: that one file cannot be written.
    QCOMPARE(BoardShell::run("board", "rm -rf " + remote + " && mkdir -p " + remote + "/b.txt/inside").exitCode, 0);
    edit(dialog.get(), "localPathEdit")->setText(local);
    edit(dialog.get(), "remotePathEdit")->setText(remote);
    ModalAnswer answer;
    button(dialog.get(), "uploadButton")->click();
    // Exactly one box is expected, and it must have this title and this text.
    QCOMPARE(answer.titles(), QStringList{"上传失败"});
    QCOMPARE(answer.texts(), QStringList{"文件上传失败，请检查远程路径是否有效且有写入权限。"});
    const QStringList lines = output(*dialog).split('\n');
    // The log must end with b.txt's progress line followed by the two error lines, with nothing
    // after them.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{"[系统] 上传文件 (2/3): b.txt", "[错误] 无法上传文件: " + local + "/b.txt",
                          "[错误] 文件夹上传失败"}));
    // What came before stays; nothing after the failing file is sent.
    QCOMPARE(BoardShell::run("board", "cat " + remote + "/a.txt").out, QByteArray("a\n"));
    QVERIFY(BoardShell::run("board", "test -e " + remote + "/c.txt").exitCode != 0);
    BoardShell::run("board", "rm -rf " + remote);
}

void TestAdminBoard::singleFile()
{
    const QString local = tmp.filePath(QStringLiteral("单个 file.sh"));
    QVERIFY(writeFile(local, "#!/bin/sh\necho single\n"));
    // Read, write and execute bits for the owner only; the run below checks that they arrived on
    // the board.
    QFile(local).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first radio button is taken to be the single-file mode.
    dialog->findChildren<QRadioButton *>().first()->setChecked(true); // 文件
    edit(dialog.get(), "localPathEdit")->setText(local);
    edit(dialog.get(), "remotePathEdit")->setText(QStringLiteral("/tmp/单个 file.sh"));
    ModalAnswer answer;
    button(dialog.get(), "uploadButton")->click();
    QVERIFY(answer.shown().isEmpty());
    QVERIFY(output(*dialog).endsWith(QStringLiteral("[系统] 上传完成")));
    // The flag keeps the local file's mode.
    QCOMPARE(BoardShell::run("board", "'/tmp/单个 file.sh'").out, QByteArray("single\n"));
    BoardShell::run("board", "rm -f '/tmp/单个 file.sh'");
}

void TestAdminBoard::commandStreamsAndStops()
{
    QLineEdit *command = edit(dialog.get(), "commandEdit");
    // Six hundred lines at a tenth of a second each take about a minute, which is long enough to
    // watch the output stream and to stop the command midway.
    command->setText(QStringLiteral("for i in $(seq 1 600); do echo line$i; sleep 0.1; done"));
    // The window is made active so that the key click reaches the focused line edit.
    QApplication::setActiveWindow(dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    command->setFocus();
    QTest::keyClick(command, Qt::Key_Return);
    // The command itself is echoed to the pane at once, before any of its output.
    QVERIFY2(output(*dialog).startsWith(QStringLiteral("[命令] for i in $(seq 1 600)")), qPrintable(output(*dialog)));
    QTRY_VERIFY_WITH_TIMEOUT(button(dialog.get(), "stopButton")->isEnabled(), 5000);
    // Live: early lines are shown while the command still runs.
    QTRY_VERIFY_WITH_TIMEOUT(output(*dialog).contains(QStringLiteral("\nline3\n")), 10000);
    // Execute stays disabled while the command runs, and the absence of line600 shows the loop has
    // not finished.
    QVERIFY(!button(dialog.get(), "executeButton")->isEnabled());
    QVERIFY(!output(*dialog).contains(QStringLiteral("line600")));
    // Return while it runs starts nothing (the pane is not cleared).
    command->setText(QStringLiteral("echo second"));
    QTest::keyClick(command, Qt::Key_Return);
    QVERIFY(output(*dialog).contains(QStringLiteral("line3")));

    button(dialog.get(), "stopButton")->click();
    // Stop's notice is already in the pane when the click returns; the completion line with the
    // exit code arrives later.
    QVERIFY(output(*dialog).contains(QStringLiteral("[系统] 命令执行已停止")));
    QTRY_VERIFY_WITH_TIMEOUT(output(*dialog).contains(QStringLiteral("[完成] 命令执行完毕，退出码: ")), 10000);
    QVERIFY(button(dialog.get(), "executeButton")->isEnabled());
    QVERIFY(!button(dialog.get(), "stopButton")->isEnabled());
    QVERIFY(!output(*dialog).contains(QStringLiteral("line600")));
    // Nothing of the loop is left on the board.
    QTRY_COMPARE_WITH_TIMEOUT(BoardShell::run("board", "pgrep -af 'seq 1 60[0]' || echo none").out, QByteArray("none\n"), 5000);
    // The stopped command is still recorded first in the recent-command list, and the history
    // button becomes usable.
    QCOMPARE(dialog->recentCommandList().first(), QStringLiteral("for i in $(seq 1 600); do echo line$i; sleep 0.1; done"));
    QVERIFY(button(dialog.get(), "historyButton")->isEnabled());
}

QTEST_MAIN(TestAdminBoard)
#include "tst_adminboard.moc"
