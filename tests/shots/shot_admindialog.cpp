/*
 * Builds the admin dialog picture with every field filled and one output line appended, finding
 * each child widget by its object name.
 */
#include "kelvaronadmindialog.h"
#include "shotregistry.h"

#include <QLineEdit>
#include <QTextEdit>

static ShotRegistration shot(QStringLiteral("kelvaron-admindialog"), [] {
    auto *dialog = new KelvaronAdminDialog;
    // findChild searches all descendants, so these names must match the object names the dialog
    // gives its own fields.
    dialog->findChild<QLineEdit *>(QStringLiteral("connectionEdit"))->setText(QStringLiteral("root@192.168.1.120:22"));
    dialog->findChild<QLineEdit *>(QStringLiteral("localPathEdit"))->setText(QStringLiteral("/home/test/固件 包"));
    dialog->findChild<QLineEdit *>(QStringLiteral("remotePathEdit"))->setText(QStringLiteral("/usr/local/bin"));
    dialog->findChild<QLineEdit *>(QStringLiteral("commandEdit"))->setText(QStringLiteral("ip -br addr"));
    auto *output = dialog->findChild<QTextEdit *>(QStringLiteral("outputEdit"));
    output->append(QStringLiteral("[系统] 已断开连接"));
    return static_cast<QWidget *>(dialog);
});
