/*
 * Edits the log settings held by the ConfigManager singleton. The constructor copies the manager's
 * current values into the widgets, and the File Settings group is enabled only while logging to
 * file is checked. OK runs applyLogSettings, which writes the widgets back, saves the config file,
 * then stops and restarts logging with the new values; the dialog is accepted only if both steps
 * succeed. Cancel rejects without touching the manager.
 */
#include "debuglogdialog.h"

#include "commonlog.h"
#include "configmanager.h"
#include "filedialogs.h"
#include "klog.h"
#include "messageboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

DebugLogDialog::DebugLogDialog(const QString &softwareName, const QString &version, QWidget *parent)
    : QDialog(parent), softwareName(softwareName), version(version)
{
    setWindowTitle(tr("Debug Log Settings"));
    setWindowIcon(QIcon(QStringLiteral(":/resource/log.png")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(560, 240);

    auto *layout = new QVBoxLayout(this);

    auto *logGroup = new QGroupBox(tr("Log Settings"), this);
    auto *logGrid = new QGridLayout(logGroup);
    levelCombo = new QComboBox(logGroup);
    // The item index is the stored logLevel (0 Debug up to 4 No Log), because applyLogSettings
    // stores currentIndex directly; reordering these items would change what a saved level means.
    levelCombo->addItems({tr("Debug"), tr("Info"), tr("Warning"), tr("Error"), tr("No Log")});
    levelCombo->setFixedWidth(150);
    logGrid->addWidget(new QLabel(tr("Log Level:"), logGroup), 0, 0);
    logGrid->addWidget(levelCombo, 0, 1);
    logToFileCheck = new QCheckBox(tr("Log to File (unchecked = console only)"), logGroup);
    logGrid->addWidget(logToFileCheck, 1, 0, 1, 2);
    logGrid->setColumnStretch(2, 1);
    layout->addWidget(logGroup);

    fileGroup = new QGroupBox(tr("File Settings"), this);
    auto *fileGrid = new QGridLayout(fileGroup);
    fileSizeSpin = new QSpinBox(fileGroup);
    // Both spin boxes stay within 1..20, so their values fit the uint8_t fields they are written
    // to.
    fileSizeSpin->setRange(1, 20);
    fileSizeSpin->setFixedWidth(100);
    fileCountSpin = new QSpinBox(fileGroup);
    fileCountSpin->setRange(1, 20);
    fileCountSpin->setFixedWidth(100);
    pathEdit = new QLineEdit(fileGroup);
    auto *browseButton = new QPushButton(tr("Browse"), fileGroup);
    fileGrid->addWidget(new QLabel(tr("Log File Size (MB):"), fileGroup), 0, 0);
    fileGrid->addWidget(fileSizeSpin, 0, 1, Qt::AlignLeft);
    fileGrid->addWidget(new QLabel(tr("Max Log Files:"), fileGroup), 1, 0);
    fileGrid->addWidget(fileCountSpin, 1, 1, Qt::AlignLeft);
    fileGrid->addWidget(new QLabel(tr("Log File Path:"), fileGroup), 2, 0);
    fileGrid->addWidget(pathEdit, 2, 1);
    fileGrid->addWidget(browseButton, 2, 2);
    fileGrid->setColumnStretch(1, 1);
    layout->addWidget(fileGroup);

    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    okButton = new QPushButton(tr("OK"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    const Common::ConfigManager &manager = Common::ConfigManager::getInstance();
    logToFileCheck->setChecked(!manager.consoleOnly);
    levelCombo->setCurrentIndex(manager.logLevel);
    fileSizeSpin->setValue(manager.maxFileSizeMB);
    fileCountSpin->setValue(manager.maxLogFiles);
    pathEdit->setText(manager.getLogFilePath());
    // The toggled signal is connected only further down, so the group's initial enabled state has
    // to be set by hand.
    fileGroup->setEnabled(logToFileCheck->isChecked());

    connect(logToFileCheck, &QCheckBox::toggled, this, &DebugLogDialog::onLogToFileToggled);
    connect(browseButton, &QPushButton::clicked, this, &DebugLogDialog::onBrowseClicked);
    connect(okButton, &QPushButton::clicked, this, &DebugLogDialog::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &DebugLogDialog::onCancelClicked);
}

void DebugLogDialog::onLogToFileToggled(bool checked)
{
    fileGroup->setEnabled(checked);
}

void DebugLogDialog::onBrowseClicked()
{
    const QString dir = FileDialogs::getExistingDirectory(this, tr("Select Log Directory"), QDir::currentPath());
    // A chosen folder becomes "<folder>/<softwareName>.log"; a cancelled folder dialog returns an
    // empty string and leaves the path as it was.
    if (!dir.isEmpty())
        pathEdit->setText(QStringLiteral("%1/%2.log").arg(dir, softwareName));
}

void DebugLogDialog::onOkClicked()
{
    if (applyLogSettings())
        accept();
}

void DebugLogDialog::onCancelClicked()
{
    reject();
}

bool DebugLogDialog::applyLogSettings()
{
    Common::ConfigManager &manager = Common::ConfigManager::getInstance();
    // The manager is updated before saving, so after a failed save it keeps the new values while
    // the file keeps the old ones.
    manager.consoleOnly = !logToFileCheck->isChecked();
    manager.logLevel = static_cast<std::uint8_t>(levelCombo->currentIndex());
    manager.maxFileSizeMB = static_cast<std::uint8_t>(fileSizeSpin->value());
    manager.maxLogFiles = static_cast<std::uint8_t>(fileCountSpin->value());
    manager.logFilePath = pathEdit->text();
    if (!manager.saveConfig()) {
        MessageBoxes::critical(this, tr("Error"),
                               tr("Cannot save the log settings to %1.").arg(Common::ConfigManager::configFilePath()));
        return false;
    }

    try {
        // The running log is stopped before logInit so that the new size, count and path take
        // effect on the restart.
        Common::logStop();
        const QString path = manager.getLogFilePath();
        // The path goes through the local 8-bit encoding into the std::string that logInit takes.
        Common::logInit(path.toLocal8Bit().toStdString(), manager.logLevel, manager.maxFileSizeMB,
                        manager.maxLogFiles);
        Common::logStart(manager.consoleOnly);
        // The software and version banner is written only when a log file is in use.
        if (!manager.consoleOnly)
            Common::logSoftwareInfo(softwareName.toStdString(), version.toStdString(), "tolvar", "windows");
    } catch (const std::exception &e) {
        // what() is read as local 8-bit text so that messages from the log layer display
        // correctly.
        MessageBoxes::critical(this, tr("Error"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    klog::info("Log settings applied: level {}, {}", int(manager.logLevel),
               manager.consoleOnly ? std::string("console only") : klog::text(manager.getLogFilePath()));
    return true;
}
