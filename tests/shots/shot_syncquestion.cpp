#include "shotregistry.h"

#include <QMessageBox>

// The sync question as the tab asks it (same icon, buttons and text): shows
// that its leading symbol renders and that Qt's own buttons speak Chinese.
static ShotRegistration shot(QStringLiteral("kelvaron-syncquestion"), [] {
    const QString text = QStringLiteral("📥 同步网络交换机配置\n\n此操作将：\n• 从交换机 (%1) 下载最新配置信息\n"
                                        "• 覆盖界面上的当前配置显示\n• 丢失界面上未保存的配置修改\n\n"
                                        "建议在同步前保存当前配置。\n\n确定要继续同步吗？")
                             .arg(QStringLiteral("192.168.1.120"));
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("确认同步"), text,
                                QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    return static_cast<QWidget *>(box);
});
