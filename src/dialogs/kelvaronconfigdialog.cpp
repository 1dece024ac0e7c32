/*
 * Shows and edits three values of the shared KelvaronSettings instance: the console row cap,
 * autostart and IRQ binding. The constructor builds the controls and loads them from the settings
 * object. Until OK the controls are only a working copy. OK writes them into the settings object,
 * saves it, and puts the old fields back if the save fails. Restore defaults changes only the
 * controls, and Cancel closes without touching the settings.
 */
#include "kelvaronconfigdialog.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

// Row cap used by Restore defaults; it lies inside the spin box range of 100 to 100000.
constexpr int kDefaultLogMaxRow = 10000;

} // namespace

KelvaronConfigDialog::KelvaronConfigDialog(QWidget *parent)
    : QDialog(parent), settings(KelvaronSettings::instance())
{
    setWindowTitle(tr("系统参数设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(QIcon(QStringLiteral(":/resource/settings.png")));
    setMinimumSize(320, 200);

    auto *layout = new QVBoxLayout(this);

    auto *group = new QGroupBox(tr("常规设置"), this);
    auto *groupLayout = new QVBoxLayout(group);
    auto *rowLayout = new QHBoxLayout;
    rowLayout->addWidget(new QLabel(tr("命令输出行数:"), group));
    logMaxRowSpin = new QSpinBox(group);
    // QSpinBox clamps to this range, so a stored cap outside 100..100000 shows, and is saved on
    // OK, as the nearest limit.
    logMaxRowSpin->setRange(100, 100000);
    logMaxRowSpin->setSingleStep(100);
    rowLayout->addWidget(logMaxRowSpin);
    rowLayout->addStretch();
    groupLayout->addLayout(rowLayout);
    autoStartCheck = new QCheckBox(tr("脚本自启动"), group);
    groupLayout->addWidget(autoStartCheck);
    irqBindingCheck = new QCheckBox(tr("开启网络优化"), group);
    groupLayout->addWidget(irqBindingCheck);
    layout->addWidget(group);

    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    auto *restoreButton = new QPushButton(tr("恢复默认值"), this);
    auto *okButton = new QPushButton(tr("确定"), this);
    auto *cancelButton = new QPushButton(tr("取消"), this);
    buttons->addWidget(restoreButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(restoreButton, &QPushButton::clicked, this, &KelvaronConfigDialog::onRestoreDefaultsClicked);
    connect(okButton, &QPushButton::clicked, this, &KelvaronConfigDialog::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &KelvaronConfigDialog::onCancelClicked);

    // None of the connects above listen to value changes, so filling the controls here stores
    // nothing.
    logMaxRowSpin->setValue(settings->logMaxRow);
    autoStartCheck->setChecked(settings->isConfigAutoStart);
    irqBindingCheck->setChecked(settings->isConfigIRQBinding);
}

void KelvaronConfigDialog::onOkClicked()
{
    // The store writes its fields, so the new values go in before the save;
    // a save that fails puts the old ones back, so that a later 取消 leaves
    // the program running with what the file still holds.
    const std::int32_t oldLogMaxRow = settings->logMaxRow;
    const bool oldAutoStart = settings->isConfigAutoStart;
    const bool oldIrqBinding = settings->isConfigIRQBinding;
    try {
        settings->logMaxRow = logMaxRowSpin->value();
        settings->isConfigAutoStart = autoStartCheck->isChecked();
        settings->isConfigIRQBinding = irqBindingCheck->isChecked();
        // A settings file that cannot be written must not pass for saved:
        // the user would find the old values at the next start.
        if (!settings->saveSettings())
            throw std::runtime_error(tr("无法保存系统设置到 %1").arg(settings->iniPath).toStdString());
        // accept is reached only after a successful save, so exec() reports Accepted only when the
        // file was written.
        accept();
        return;
    } catch (const std::exception &e) {
        klog::error("Saving system settings failed: {}", e.what());
        settings->logMaxRow = oldLogMaxRow;
        settings->isConfigAutoStart = oldAutoStart;
        settings->isConfigIRQBinding = oldIrqBinding;
        // The dialog stays open after the message and the controls keep the new values, so the
        // user can press OK again or cancel.
        MessageBoxes::critical(this, tr("错误"), QString::fromStdString(e.what()));
    }
}

void KelvaronConfigDialog::onCancelClicked()
{
    reject();
}

void KelvaronConfigDialog::onRestoreDefaultsClicked()
{
    // Defaults are 10000 rows with both options checked; none of them reaches the settings until
    // OK.
    logMaxRowSpin->setValue(kDefaultLogMaxRow);
    autoStartCheck->setChecked(true);
    irqBindingCheck->setChecked(true);
}
