/*
 * Edits the link-layer settings of one DUT in place: a custom MAC for its eth interface and a
 * table of static ARP entries. fillFromModel copies dut->ethMAC and dut->staticArp into the
 * widgets. Add appends a blank row and Remove deletes the current row. Confirm runs
 * validateAndStore, which checks every row first and writes both fields only when all pass, then
 * accepts. dut is not owned, and the dialog writes nothing to it when it is closed or validation
 * fails.
 */
#include "kelvaronadvanceddialog.h"

#include "klog.h"
#include "messageboxes.h"
#include "networkscriptgenerator.h"
#include "scriptinputcheck.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

KelvaronAdvancedDialog::KelvaronAdvancedDialog(int dutIndex, DutConfig *dut, QWidget *parent)
    : QDialog(parent), dutIndex(dutIndex), dut(dut)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(500, 400);
    // n is the one-based DUT number used in the title and group labels, so dutIndex 0 shows as 1.
    const QString n = QString::number(dutIndex + 1);
    setWindowTitle(tr("配置 DUT%1 高级链路层").arg(n));

    auto *layout = new QVBoxLayout(this);

    auto *macGroup = new QGroupBox(tr("物理接口 eth%1 MAC 地址伪装").arg(n), this);
    auto *form = new QFormLayout(macGroup);
    macEdit = new QLineEdit(macGroup);
    macEdit->setPlaceholderText(tr("留空则使用网卡默认MAC"));
    form->addRow(tr("自定义 MAC:"), macEdit);
    layout->addWidget(macGroup);

    auto *arpGroup = new QGroupBox(tr("命名空间 dut%1 静态 ARP 条目").arg(n), this);
    auto *arpLayout = new QVBoxLayout(arpGroup);
    arpTable = new QTableWidget(0, 2, arpGroup);
    arpTable->setHorizontalHeaderLabels({tr("IP 地址"), tr("MAC 地址")});
    arpTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    arpTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    arpTable->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(arpTable, &QTableWidget::itemChanged, this, &KelvaronAdvancedDialog::onArpTableItemChanged);
    arpLayout->addWidget(arpTable);
    auto *arpButtons = new QHBoxLayout;
    addButton = new QPushButton(tr("添加条目"), arpGroup);
    removeButton = new QPushButton(tr("删除条目"), arpGroup);
    arpButtons->addWidget(addButton);
    arpButtons->addWidget(removeButton);
    arpButtons->addStretch();
    arpLayout->addLayout(arpButtons);
    layout->addWidget(arpGroup);

    auto *bottom = new QHBoxLayout;
    confirmButton = new QPushButton(tr("确认"), this);
    bottom->addStretch();
    bottom->addWidget(confirmButton);
    layout->addLayout(bottom);

    connect(addButton, &QPushButton::clicked, this, &KelvaronAdvancedDialog::onAddArpEntry);
    connect(removeButton, &QPushButton::clicked, this, &KelvaronAdvancedDialog::onRemoveArpEntry);
    connect(confirmButton, &QPushButton::clicked, this, &KelvaronAdvancedDialog::onConfirmButtonClicked);

    fillFromModel();
}

void KelvaronAdvancedDialog::fillFromModel()
{
    // With no dut the widgets stay empty, and validateAndStore later returns false without
    // writing.
    if (!dut)
        return;
    macEdit->setText(dut->ethMAC);
    // The blocker keeps itemChanged from firing for each cell while the table is refilled.
    const QSignalBlocker blocker(arpTable);
    // Clearing first lets a repeat call replace the rows instead of adding to them.
    arpTable->setRowCount(0);
    for (auto it = dut->staticArp.constBegin(); it != dut->staticArp.constEnd(); ++it) {
        const int row = arpTable->rowCount();
        arpTable->insertRow(row);
        arpTable->setItem(row, 0, new QTableWidgetItem(it.key()));
        arpTable->setItem(row, 1, new QTableWidgetItem(it.value()));
    }
}

void KelvaronAdvancedDialog::onAddArpEntry()
{
    // The new row has no items until a cell is edited; validateAndStore skips rows missing either
    // item, so an untouched row is ignored.
    arpTable->insertRow(arpTable->rowCount());
}

void KelvaronAdvancedDialog::onRemoveArpEntry()
{
    const int row = arpTable->currentRow();
    // currentRow() is -1 when no cell is current, which happens after a removal or before any
    // click.
    if (row < 0) {
        MessageBoxes::information(this, tr("提示"), tr("请先选择要删除的条目。"));
        return;
    }
    arpTable->removeRow(row);
}

void KelvaronAdvancedDialog::onArpTableItemChanged(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void KelvaronAdvancedDialog::onConfirmButtonClicked()
{
    if (validateAndStore())
        accept();
}

bool KelvaronAdvancedDialog::validateAndStore()
{
    const QString mac = macEdit->text().trimmed();
    // An empty MAC is accepted and stored as empty, meaning the interface's own MAC is kept.
    if (!mac.isEmpty() && !NetworkScriptGenerator::isValidMac(mac)) {
        MessageBoxes::warning(this, tr("输入无效"), tr("接口 MAC 地址格式不正确。\n\n有效格式示例: 00:1A:2B:3C:4D:5E"));
        macEdit->setFocus();
        return false;
    }

    QMap<QString, QString> arp;
    for (int row = 0; row < arpTable->rowCount(); ++row) {
        const QTableWidgetItem *ipItem = arpTable->item(row, 0);
        const QTableWidgetItem *macItem = arpTable->item(row, 1);
        // A row in which only one cell was ever edited has no item in the other and is skipped
        // here without a message.
        if (!ipItem || !macItem)
            continue;
        const QString ip = ipItem->text().trimmed();
        const QString rowMac = macItem->text().trimmed();
        // Rows whose two cells are both blank after trimming are dropped, so cleared rows need no
        // deletion.
        if (ip.isEmpty() && rowMac.isEmpty())
            continue;
        const QString number = QString::number(row + 1);
        // Also refuses octets with a leading zero, which the board would read as octal.
        if (!isValidIpv4(ip)) {
            MessageBoxes::warning(this, tr("输入无效"), tr("第 %1 行的 IP 地址格式不正确。").arg(number));
            // The offending cell becomes current so the user lands on the row named in the
            // message.
            arpTable->setCurrentCell(row, 0);
            return false;
        }
        if (!NetworkScriptGenerator::isValidMac(rowMac)) {
            MessageBoxes::warning(this, tr("输入无效"), tr("第 %1 行的 MAC 地址格式不正确。").arg(number));
            arpTable->setCurrentCell(row, 1);
            return false;
        }
        // IPs are compared as exact trimmed strings; a second occurrence rejects the whole
        // confirm, and nothing is stored.
        if (arp.contains(ip)) {
            MessageBoxes::warning(this, tr("输入冲突"), tr("IP 地址 '%1' 在列表中重复。").arg(ip));
            arpTable->setCurrentCell(row, 0);
            return false;
        }
        arp.insert(ip, rowMac);
    }

    // The dut check comes after validation, so input errors are still reported when there is
    // nothing to write to.
    if (!dut)
        return false;
    // Both fields are replaced together and the ARP map is replaced whole, so rows deleted in the
    // table drop out of the config.
    dut->ethMAC = mac;
    dut->staticArp = arp;
    klog::info("Advanced link-layer settings of DUT{} confirmed: custom MAC '{}', {} static ARP entr(ies)",
               dutIndex + 1, klog::text(mac), arp.size());
    return true;
}
