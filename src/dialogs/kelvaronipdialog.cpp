/*
 * Edits one IP list of a SwitchConfig (the host list, or a DUT's veth, eth or product list)
 * through a table of address, VLAN and subnet. The constructor collects the addresses held by the
 * other lists into usedElsewhere, then fills the table from the edited list and marks each loaded
 * row with its original address in Qt::UserRole. Add picks a free address under the configured
 * prefix. Remove and Clear delete the matching routes at once. Confirm validates every row, then
 * replaces the list, deletes the routes of removed addresses, rewrites renamed addresses in the
 * routes and moves product MACs with them.
 */
#include "kelvaronipdialog.h"

#include "freeaddress.h"
#include "kelvaronadvanceddialog.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "routecheck.h"
#include "routeconsistency.h"
#include "scriptinputcheck.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int IpColumn = 0;
constexpr int VlanColumn = 1;
constexpr int SubnetColumn = 2;
// Largest VLAN accepted. 0 is also accepted, and it is the value stored for lists without VLANs.
constexpr int MaxVlan = 4094;

bool parseVlan(const QTableWidgetItem *item, int &vlan)
{
    if (!item)
        return false;
    bool ok = false;
    // Base 10 on trimmed text: " 100 " parses to 100, while "0x10", "-1" or "4095" is refused.
    vlan = item->text().trimmed().toInt(&ok, 10);
    return ok && vlan >= 0 && vlan <= MaxVlan;
}

// A route's product MAC lives in staticArp under its product IP; when the
// address is edited the entry moves with the route. Exchanges swap correctly.
void moveStaticArpEntries(DutConfig &dut, const QMap<QString, QString> &renames)
{
    // Every value is read into moved before any key is removed. An exchange {A→B, B→A} therefore
    // keeps both MACs: moved gets B→macA and A→macB, then A and B are removed and both are
    // inserted again.
    QMap<QString, QString> moved;
    for (auto it = renames.constBegin(); it != renames.constEnd(); ++it) {
        if (dut.staticArp.contains(it.key()))
            moved.insert(it.value(), dut.staticArp.value(it.key()));
    }
    for (auto it = renames.constBegin(); it != renames.constEnd(); ++it)
        dut.staticArp.remove(it.key());
    for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
        dut.staticArp.insert(it.key(), it.value());
}

} // namespace

// The kind fixes the editable columns: VLANs can be edited for veth and eth, the subnet only for
// eth.
KelvaronIPDialog::KelvaronIPDialog(int dutIndex, KelvaronDUTType type, SwitchConfig *config, QWidget *parent)
    : QDialog(parent),
      settings(KelvaronSettings::instance()),
      config(config),
      dutIndex(dutIndex),
      dutType(type),
      vlanEditable(type == VETH || type == ETH),
      subnetEditable(type == ETH)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(480, 320);
    setWindowTitle(windowTitleForKind());

    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels({tr("IP 地址"), tr("VLAN ID"), tr("子网掩码")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(table, &QTableWidget::itemChanged, this, &KelvaronIPDialog::onTableItemChanged);

    addButton = new QPushButton(tr("添加"), this);
    removeButton = new QPushButton(tr("删除"), this);
    clearButton = new QPushButton(tr("清空"), this);
    confirmButton = new QPushButton(tr("确认"), this);
    advancedButton = new QPushButton(tr("高级"), this);
    connect(addButton, &QPushButton::clicked, this, &KelvaronIPDialog::onAddButtonClicked);
    connect(removeButton, &QPushButton::clicked, this, &KelvaronIPDialog::onRemoveButtonClicked);
    connect(clearButton, &QPushButton::clicked, this, &KelvaronIPDialog::onClearButtonClicked);
    connect(confirmButton, &QPushButton::clicked, this, &KelvaronIPDialog::onConfirmButtonClicked);
    // Only an eth list gets the advanced dialog, which edits that DUT's MAC and static ARP
    // entries.
    if (type == ETH)
        connect(advancedButton, &QPushButton::clicked, this, &KelvaronIPDialog::onAdvancedButtonClicked);
    else
        advancedButton->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(advancedButton);
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);

    // usedElsewhere must exist before the first Add. fillTable blocks itemChanged, so loading
    // raises no VLAN warnings.
    buildUsedElsewhere();
    fillTable();
}

QString KelvaronIPDialog::windowTitleForKind() const
{
    // DUT numbers in titles start at 1, so index 0 shows as DUT1.
    const QString n = QString::number(dutIndex + 1);
    switch (dutType) {
    case PC: return tr("配置主机 IP");
    case VETH: return tr("配置 DUT%1 veth%1 IP").arg(n);
    case ETH: return tr("配置 DUT%1 eth%1 IP").arg(n);
    case PRODUCT: return tr("配置 DUT%1 产品%1 IP").arg(n);
    default: return tr("配置 IP");
    }
}

// Returns null when there is no config or the DUT index is outside 0..DUT_COUNT-1. The host list
// ignores dutIndex, which lets index -1 reach it.
IpList *KelvaronIPDialog::editedList() const
{
    if (!config)
        return nullptr;
    if (dutType == PC)
        return &config->pc;
    if (dutIndex < 0 || dutIndex >= DUT_COUNT)
        return nullptr;
    DutConfig &dut = config->duts[static_cast<std::size_t>(dutIndex)];
    switch (dutType) {
    case VETH: return &dut.veth;
    case ETH: return &dut.eth;
    case PRODUCT: return &dut.product;
    default: return nullptr;
    }
}

// usedElsewhere ends as every address in the config minus those of the edited list. An address
// held both by another list and by the edited one is therefore dropped as well.
void KelvaronIPDialog::buildUsedElsewhere()
{
    if (!config)
        return;
    auto addKeys = [this](const IpList &list) {
        for (auto it = list.constBegin(); it != list.constEnd(); ++it)
            usedElsewhere.insert(it.key());
    };
    addKeys(config->pc);
    for (const DutConfig &dut : config->duts) {
        addKeys(dut.veth);
        addKeys(dut.eth);
        addKeys(dut.product);
    }
    if (const IpList *own = editedList()) {
        for (auto it = own->constBegin(); it != own->constEnd(); ++it)
            usedElsewhere.remove(it.key());
    }
}

void KelvaronIPDialog::fillTable()
{
    // The blocker keeps the item insertions from reaching onTableItemChanged.
    const QSignalBlocker blocker(table);
    table->clearContents();
    table->setRowCount(0);
    if (const IpList *list = editedList()) {
        for (auto it = list->constBegin(); it != list->constEnd(); ++it)
            appendRow(it.key(), it.value(), true);
    }
}

// With keepLoadedIp set, the address loaded from the model is kept in Qt::UserRole, and
// validateAndStore compares it with the edited text to find renames. Rows made by Add carry none,
// so they never count as renames.
void KelvaronIPDialog::appendRow(const QString &ip, const IpEntry &entry, bool keepLoadedIp)
{
    const QSignalBlocker blocker(table);
    const int row = table->rowCount();
    table->insertRow(row);

    auto *ipItem = new QTableWidgetItem(ip);
    if (keepLoadedIp)
        ipItem->setData(Qt::UserRole, ip);
    table->setItem(row, IpColumn, ipItem);

    auto *vlanItem = new QTableWidgetItem(QString::number(entry.vlanID));
    if (!vlanEditable) {
        // Only the veth and eth lists carry VLANs; the others store 0.
        vlanItem->setText(QStringLiteral("0"));
        vlanItem->setFlags(vlanItem->flags() & ~Qt::ItemIsEditable);
        vlanItem->setBackground(palette().color(QPalette::Disabled, QPalette::Window));
    }
    table->setItem(row, VlanColumn, vlanItem);

    auto *subnet = new QComboBox(table);
    subnet->addItem(QStringLiteral("/24 (255.255.255.0)"), 24);
    subnet->addItem(QStringLiteral("/16 (255.255.0.0)"), 16);
    // A stored size other than 24 or 16 finds no item and shows /24, which Confirm then stores.
    const int index = subnet->findData(int(entry.subnetSize));
    subnet->setCurrentIndex(index < 0 ? 0 : index);
    subnet->setEnabled(subnetEditable);
    table->setCellWidget(row, SubnetColumn, subnet);
}

// Takes the table's current texts rather than the model, so unconfirmed and edited rows are
// avoided too, and it adds the switch management address. Add treats an empty result as no free
// address.
QString KelvaronIPDialog::generateFreeIp() const
{
    QSet<QString> used = usedElsewhere;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem *item = table->item(row, IpColumn))
            used.insert(item->text());
    }
    if (config)
        used.insert(config->ip);
    return firstFreeAddress(settings->prefixFor(static_cast<KelvaronDUTType>(dutType)), used);
}

void KelvaronIPDialog::onAddButtonClicked()
{
    const QString ip = generateFreeIp();
    if (ip.isEmpty()) {
        MessageBoxes::warning(this, tr("无法添加"), tr("无法生成唯一的IP地址，请检查默认IP前缀或网络段是否已满。"));
        return;
    }
    // A new row starts from a default IpEntry and has no loaded address.
    appendRow(ip, IpEntry(), false);
}

void KelvaronIPDialog::onRemoveButtonClicked()
{
    const int row = table->currentRow();
    if (row < 0) {
        MessageBoxes::information(this, tr("提示"), tr("请先选择要删除的行。"));
        return;
    }
    const QTableWidgetItem *item = table->item(row, IpColumn);
    const QString ip = item ? item->text() : QString();
    if (!MessageBoxes::question(this, tr("确认删除"),
                                tr("确定要删除IP %1 吗?\n\n注意：任何使用此IP的路由规则也将被删除。").arg(ip)))
        return;
    // The routes are deleted by the row's current text, which may be an unconfirmed edit of the
    // loaded address.
    if (config)
        deleteRoutesUsingIps(*config, static_cast<KelvaronDUTType>(dutType), dutIndex, {ip});
    table->removeRow(row);
}

void KelvaronIPDialog::onClearButtonClicked()
{
    if (table->rowCount() == 0) {
        MessageBoxes::information(this, tr("提示"), tr("列表已经为空。"));
        return;
    }
    if (!MessageBoxes::question(this, tr("确认清空"),
                                tr("确定要清空所有IP配置吗?\n\n注意：任何使用这些IP的路由规则也将被删除。")))
        return;
    QSet<QString> ips;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem *item = table->item(row, IpColumn))
            ips.insert(item->text());
    }
    if (config)
        deleteRoutesUsingIps(*config, static_cast<KelvaronDUTType>(dutType), dutIndex, ips);
    table->setRowCount(0);
}

void KelvaronIPDialog::onTableItemChanged(QTableWidgetItem *item)
{
    // Only VLAN cells are checked here; address text waits for Confirm.
    if (!item || item->column() != VlanColumn)
        return;
    // Without the blocker, the setText below would call this slot again.
    const QSignalBlocker blocker(table);
    int vlan = 0;
    if (!parseVlan(item, vlan)) {
        MessageBoxes::warning(this, tr("输入无效"), tr("VLAN ID必须是0-4094之间的整数。"));
        // An invalid VLAN is reset to 0 instead of being kept.
        item->setText(QStringLiteral("0"));
    }
}

void KelvaronIPDialog::onConfirmButtonClicked()
{
    if (validateAndStore())
        accept();
}

bool KelvaronIPDialog::validateAndStore()
{
    IpList newList;
    QMap<QString, QString> renames;
    // Each row is checked in this order: empty address, VLAN, subnet widget, IPv4 form, duplicate
    // in the table, and a question if it equals the switch address. The first failure returns
    // before the model is touched.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString number = QString::number(row + 1);
        const QTableWidgetItem *ipItem = table->item(row, IpColumn);
        const QString ip = ipItem ? ipItem->text().trimmed() : QString();
        if (ip.isEmpty()) {
            MessageBoxes::warning(this, tr("数据无效"), tr("第 %1 行的IP地址不能为空。").arg(number));
            return false;
        }
        int vlan = 0;
        if (!parseVlan(table->item(row, VlanColumn), vlan)) {
            MessageBoxes::warning(this, tr("数据无效"), tr("第 %1 行的VLAN ID值不正确。").arg(number));
            return false;
        }
        const auto *subnet = qobject_cast<QComboBox *>(table->cellWidget(row, SubnetColumn));
        if (!subnet) {
            MessageBoxes::warning(this, tr("数据无效"), tr("第 %1 行的子网掩码控件丢失。").arg(number));
            return false;
        }
        // Also refuses octets with a leading zero, which the board would read as octal.
        if (!isValidIpv4(ip)) {
            MessageBoxes::warning(this, tr("输入错误"), tr("第 %1 行的IP地址 '%2' 格式不正确。").arg(number, ip));
            return false;
        }
        // Duplicates are checked only against rows already accepted, so the message names the
        // address at its second occurrence.
        if (newList.contains(ip)) {
            MessageBoxes::warning(this, tr("输入冲突"), tr("IP地址 '%1' 在当前列表中重复。").arg(ip));
            return false;
        }
        // An address equal to the switch management address passes only if the user agrees.
        if (config && ip == config->ip
            && !MessageBoxes::question(this, tr("警告"),
                                       tr("IP地址 '%1' 与交换机管理IP冲突，是否确认要这样配置？").arg(ip))) {
            return false;
        }
        IpEntry entry;
        entry.vlanID = static_cast<std::uint16_t>(vlan);
        // Any value other than 16 is stored as 24.
        entry.subnetSize = static_cast<std::uint8_t>(subnet->currentData().toInt() == 16 ? 16 : 24);
        newList.insert(ip, entry);
        const QString loaded = ipItem->data(Qt::UserRole).toString();
        if (!loaded.isEmpty() && loaded != ip)
            renames.insert(loaded, ip);
    }

    IpList *list = editedList();
    if (!list) {
        MessageBoxes::critical(this, tr("内部错误"), tr("无法获取数据源。"));
        return false;
    }
    const auto type = static_cast<KelvaronDUTType>(dutType);
    // An edited address is not a removed one: its routes follow it below.
    QSet<QString> removed;
    // An old address counts as removed only if it is neither kept nor renamed. Old {A,B} and new
    // {A,C} with B renamed to C removes nothing.
    for (auto it = list->constBegin(); it != list->constEnd(); ++it) {
        if (!newList.contains(it.key()) && !renames.contains(it.key()))
            removed.insert(it.key());
    }
    // Routes of removed addresses go first, then the list is replaced and renamed addresses are
    // rewritten in the routes. Product MACs move only for the product list, because staticArp is
    // keyed by product IP.
    if (!removed.isEmpty())
        deleteRoutesUsingIps(*config, type, dutIndex, removed);
    *list = newList;
    renameRouteIps(*config, type, dutIndex, renames);
    if (type == PRODUCT && !renames.isEmpty())
        moveStaticArpEntries(config->duts[static_cast<std::size_t>(dutIndex)], renames);
    klog::info("IP list confirmed: kind {}, DUT index {}, {} address(es), {} renamed", dutType, dutIndex,
               newList.size(), renames.size());
    // The DUT's routes are checked again against the stored lists; true is returned whatever that
    // check reports.
    pruneInvalidRoutes(*config, type, dutIndex, true, this);
    return true;
}

void KelvaronIPDialog::onAdvancedButtonClicked()
{
    if (dutType != ETH || dutIndex < 0 || dutIndex >= DUT_COUNT || !config)
        return;
    // The advanced dialog works on the DUT in the model. What its own Confirm stores stays there
    // whether or not this dialog is confirmed.
    KelvaronAdvancedDialog dialog(dutIndex, &config->duts[static_cast<std::size_t>(dutIndex)], this);
    dialog.exec();
}
