// The administrator console's uploads: one file, or a folder tree file by file.

#include "kelvaronadmindialog.h"

#include "klog.h"
#include "messageboxes.h"
#include "sshhelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Sorted by name, ignoring case, so counting and uploading visit entries in the same order. The
// "." and ".." entries are left out.
QFileInfoList entriesOf(const QString &dir)
{
    // Hidden entries stay behind, as a file manager shows the folder.
    return QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
}

} // namespace

// Checks that both paths are given and that the local one exists as the kind the radio asks for,
// for example a folder in file mode is refused. It then uploads one file or hands over to
// uploadFolder.
void KelvaronAdminDialog::onUploadClicked()
{
    const QString local = localPathEdit->text().trimmed();
    const QString remote = remotePathEdit->text().trimmed();
    if (local.isEmpty() || remote.isEmpty()) {
        MessageBoxes::warning(this, tr("路径不完整"), tr("请同时指定本地路径和远程路径。"));
        return;
    }
    const QFileInfo info(local);
    const bool fileMode = fileRadio->isChecked();
    QString invalid;
    if (fileMode && !(info.exists() && info.isFile()))
        invalid = tr("选择的本地文件无效。");
    else if (!fileMode && !(info.exists() && info.isDir()))
        invalid = tr("选择的本地文件夹无效。");
    if (!invalid.isEmpty()) {
        MessageBoxes::critical(this, tr("上传异常"), invalid);
        return;
    }

    // The upload runs on the GUI thread under a wait cursor, and the cursor is restored before any
    // message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    if (fileMode) {
        appendLine(tr("[系统] 开始上传文件: %1 -> %2").arg(local, remote));
        ok = ssh->uploadFile(local, remote, true);
    } else {
        ok = uploadFolder(local, remote);
    }
    QApplication::restoreOverrideCursor();
    if (ok) {
        appendLine(tr("[系统] 上传完成"));
        return;
    }
    klog::error("Administrator console: upload of {} to {} failed", klog::text(local), klog::text(remote));
    MessageBoxes::critical(this, tr("上传失败"), tr("文件上传失败，请检查远程路径是否有效且有写入权限。"));
}

// Counts files only, at every depth. For example, a folder holding a.txt and sub/ with b.txt and
// c.txt gives 3.
int KelvaronAdminDialog::countFiles(const QString &localDir) const
{
    int count = 0;
    for (const QFileInfo &entry : entriesOf(localDir)) {
        if (entry.isDir())
            count += countFiles(entry.filePath());
        else
            ++count;
    }
    return count;
}

bool KelvaronAdminDialog::uploadFolder(const QString &localFolder, const QString &remoteFolder)
{
    if (!ssh->isConnected()) {
        appendLine(tr("[错误] 未连接到服务器"));
        return false;
    }
    // The top remote folder is made first, because uploadTree only creates subfolders below it.
    if (!ssh->ensureRemoteDirectory(remoteFolder)) {
        appendLine(tr("[错误] 无法创建远程目录: %1").arg(remoteFolder));
        return false;
    }
    // The counters are reset for each upload and used by uploadTree for its "(n/total)" lines.
    uploadedFiles = 0;
    totalFiles = countFiles(localFolder);
    appendLine(tr("[系统] 开始上传文件夹: %1 -> %2 (共%3个文件)").arg(localFolder, remoteFolder).arg(totalFiles));
    // A failure stops the walk at the first error. Files sent before it stay on the remote side.
    if (!uploadTree(localFolder, remoteFolder)) {
        appendLine(tr("[错误] 文件夹上传失败"));
        return false;
    }
    appendLine(tr("[系统] 文件夹上传完成: %1 -> %2 (共%3个文件)").arg(localFolder, remoteFolder).arg(uploadedFiles));
    return true;
}

bool KelvaronAdminDialog::uploadTree(const QString &localDir, const QString &remoteDir)
{
    // Depth first: each subfolder is created remotely before its contents are sent, so every file
    // has its target folder.
    for (const QFileInfo &entry : entriesOf(localDir)) {
        const QString remotePath = remoteDir + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!ssh->ensureRemoteDirectory(remotePath)) {
                appendLine(tr("[错误] 无法创建远程目录: %1").arg(remotePath));
                return false;
            }
            if (!uploadTree(entry.filePath(), remotePath))
                return false;
            continue;
        }
        // The count rises before the transfer, so the progress line names the file being
        // attempted, such as 3/7 for the third file.
        ++uploadedFiles;
        appendLine(tr("[系统] 上传文件 (%1/%2): %3").arg(uploadedFiles).arg(totalFiles).arg(entry.fileName()));
        if (!ssh->uploadFile(entry.filePath(), remotePath, true)) {
            appendLine(tr("[错误] 无法上传文件: %1").arg(entry.filePath()));
            return false;
        }
    }
    return true;
}
