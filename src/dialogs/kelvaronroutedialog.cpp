/*
 * Edits the routes of one DUT. Each table row picks a host, veth, eth and product address from
 * combo boxes filled from the current lists, plus an optional product MAC kept in the DUT's
 * staticArp under the product address. Add, Remove and the Enable checkbox write to the model at
 * once, and Add and Remove refill the table from it. Confirm rebuilds the route list from the
 * combos after checking that the rows are distinct and the MACs valid. With an out-of-range DUT
 * index the table stays empty and the slots change nothing.
 */
#include "kelvaronroutedialog.h"

#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "networkscriptgenerator.h"
#include "routecheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// This column is hidden in the constructor. Its items still carry each route's stored MAC through
// to Confirm.
constexpr int MacColumn = 4;

} // namespace

KelvaronRouteDialog::KelvaronRouteDialog(int dutIndex, SwitchConfig *config, QWidget *parent)
    : QDialog(parent),
      settings(KelvaronSettings::instance()),
      config(config),
      dut(config && dutIndex >= 0 && dutIndex < DUT_COUNT ? &config->duts[static_cast<std::size_t>(dutIndex)]
                                                          : nullptr),
      dutIndex(dutIndex)
{
    setWindowTitle(tr("配置DUT%1路由").arg(dutIndex + 1));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(700, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);

    table = new QTableWidget(0, 5, this);
    table->setHorizontalHeaderLabels(
        {tr("主机 IP"), tr("veth IP"), tr("eth IP"), tr("产品 IP"), tr("产品 MAC (可选)")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setColumnHidden(MacColumn, true);
    connect(table, &QTableWidget::itemChanged, this, &KelvaronRouteDialog::onTableItemChanged);
    layout->addWidget(table);

    auto *hint = new QLabel(
        tr("\n提示：\n• 启用路由后，交换机仅负责路由转发（透传），不会作为管理设备对外提供访问服务。\n"
           "• 在此模式下，主机IP访问交换机的主机端IP，实际上是访问产品IP。\n"
           "• 重要：添加路由后，必须勾选“启用路由”才能生效。\n"
           "• 进行打流测试时，建议禁用路由功能，以避免额外干扰。\n"),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *row = new QHBoxLayout;
    enableRouteCheck = new QCheckBox(tr("启用路由"), this);
    addButton = new QPushButton(tr("添加"), this);
    removeButton = new QPushButton(tr("删除"), this);
    confirmButton = new QPushButton(tr("确认"), this);
    row->addWidget(enableRouteCheck);
    row->addWidget(addButton);
    row->addWidget(removeButton);
    row->addStretch();
    row->addWidget(confirmButton);
    layout->addLayout(row);
    connect(addButton, &QPushButton::clicked, this, &KelvaronRouteDialog::onAddButtonClicked);
    connect(removeButton, &QPushButton::clicked, this, &KelvaronRouteDialog::onRemoveButtonClicked);
    connect(confirmButton, &QPushButton::clicked, this, &KelvaronRouteDialog::onConfirmButtonClicked);

    if (!dut)
        return;
    // The check runs before the fill, so the table shows the routes as that check leaves them.
    pruneInvalidRoutes(*config, ROUTE, dutIndex, true, this);
    enableRouteCheck->setChecked(dut->isEnableRoute);
    // The checkbox is connected after setChecked, so loading the stored flag does not write it
    // back. Later toggles set isEnableRoute at once, without Confirm.
    connect(enableRouteCheck, &QCheckBox::stateChanged, this, &KelvaronRouteDialog::onEnableRouteCheckboxChanged);
    fillTable();
}

QString KelvaronRouteDialog::combinationKey(const RouteEntry &route)
{
    return QStringLiteral("%1-%2-%3-%4").arg(route.pcIP, route.vethIP, route.ethIP, route.productIP);
}

// When current is not in the list, findText gives -1, the combo shows no selection and its
// currentText is empty.
QComboBox *KelvaronRouteDialog::makeCombo(const IpList &list, const QString &current)
{
    auto *combo = new QComboBox(table);
    {
        const QSignalBlocker blocker(combo);
        combo->addItems(list.keys());
        combo->setCurrentIndex(combo->findText(current));
    }
    return combo;
}

void KelvaronRouteDialog::fillTable()
{
    const QSignalBlocker blocker(table);
    table->clearContents();
    // Rows are rebuilt from dut->route, so unconfirmed combo changes are lost whenever Add or
    // Remove refills the table.
    table->setRowCount(dut ? dut->route.size() : 0);
    if (!dut)
        return;
    for (int row = 0; row < dut->route.size(); ++row) {
        const RouteEntry &route = dut->route.at(row);
        table->setCellWidget(row, 0, makeCombo(config->pc, route.pcIP));
        table->setCellWidget(row, 1, makeCombo(dut->veth, route.vethIP));
        table->setCellWidget(row, 2, makeCombo(dut->eth, route.ethIP));
        table->setCellWidget(row, 3, makeCombo(dut->product, route.productIP));
        auto *mac = new QTableWidgetItem(dut->staticArp.value(route.productIP));
        mac->setToolTip(tr("可选, e.g., 00:1A:2B:3C:4D:5E"));
        table->setItem(row, MacColumn, mac);
    }
}

// Fills the four combo pointers of a row. It returns false at the first column without a combo and
// leaves the later entries unset.
bool KelvaronRouteDialog::rowCombos(int row, QComboBox *(&combos)[4]) const
{
    for (int column = 0; column < 4; ++column) {
        combos[column] = qobject_cast<QComboBox *>(table->cellWidget(row, column));
        if (!combos[column])
            return false;
    }
    return true;
}

void KelvaronRouteDialog::onAddButtonClicked()
{
    if (!dut || config->pc.isEmpty() || dut->veth.isEmpty() || dut->eth.isEmpty() || dut->product.isEmpty()) {
        MessageBoxes::warning(this, tr("警告"), tr("请先为 主机、veth、eth 和 产品 配置至少一个IP地址。"));
        return;
    }
    // taken comes from the table's current selections, not from the model, so a combination chosen
    // but not yet confirmed is skipped too.
    QSet<QString> taken;
    for (int row = 0; row < table->rowCount(); ++row) {
        QComboBox *combos[4];
        if (rowCombos(row, combos))
            taken.insert(combinationKey({combos[0]->currentText(), combos[1]->currentText(),
                                         combos[2]->currentText(), combos[3]->currentText()}));
    }
    // The nested loops take the first untaken combination in the order the lists give their keys,
    // append it straight to dut->route and refill. With one host, veth and eth address and two
    // product addresses, the second Add picks the second product.
    for (const QString &pc : config->pc.keys()) {
        for (const QString &veth : dut->veth.keys()) {
            for (const QString &eth : dut->eth.keys()) {
                for (const QString &product : dut->product.keys()) {
                    const RouteEntry candidate{pc, veth, eth, product};
                    if (taken.contains(combinationKey(candidate)))
                        continue;
                    dut->route.append(candidate);
                    fillTable();
                    return;
                }
            }
        }
    }
    MessageBoxes::warning(this, tr("警告"), tr("没有可用的新路由组合。"));
}

void KelvaronRouteDialog::onRemoveButtonClicked()
{
    const int row = table->currentRow();
    if (row < 0 || !dut) {
        MessageBoxes::information(this, tr("提示"), tr("请先选择要删除的路由。"));
        return;
    }
    if (!MessageBoxes::question(this, tr("确认删除"), tr("确定要删除选中的路由配置吗?")))
        return;
    // The MAC is removed under the row's current product selection, which differs from the stored
    // route's if it was changed without Confirm.
    if (auto *product = qobject_cast<QComboBox *>(table->cellWidget(row, 3)))
        dut->staticArp.remove(product->currentText());
    // Removal is by row index, which relies on fillTable building one row per route in the same
    // order.
    if (row < dut->route.size())
        dut->route.removeAt(row);
    fillTable();
}

void KelvaronRouteDialog::onEnableRouteCheckboxChanged(int state)
{
    if (dut)
        dut->isEnableRoute = state == Qt::Checked;
}

void KelvaronRouteDialog::onTableItemChanged(QTableWidgetItem *item)
{
    if (!item || item->column() != MacColumn)
        return;
    const QString mac = item->text().trimmed();
    // An empty MAC is allowed and means the route has none.
    if (mac.isEmpty() || NetworkScriptGenerator::isValidMac(mac))
        return;
    MessageBoxes::warning(this, tr("格式错误"), tr("MAC地址格式不正确。\n\n有效格式示例: 00:1A:2B:3C:4D:5E"));
    // Clearing the text would fire itemChanged again; the blocker stops that.
    const QSignalBlocker blocker(table);
    item->setText(QString());
}

void KelvaronRouteDialog::onConfirmButtonClicked()
{
    if (validateAndStore())
        accept();
}

bool KelvaronRouteDialog::validateAndStore()
{
    if (!dut)
        return false;
    QVector<RouteEntry> routes;
    QMap<QString, QString> macs;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString number = QString::number(row + 1);
        QComboBox *combos[4];
        const QTableWidgetItem *macItem = table->item(row, MacColumn);
        if (!rowCombos(row, combos) || !macItem) {
            MessageBoxes::critical(this, tr("内部错误"), tr("第 %1 行的控件丢失。").arg(number));
            return false;
        }
        const RouteEntry route{combos[0]->currentText(), combos[1]->currentText(), combos[2]->currentText(),
                               combos[3]->currentText()};
        const QString mac = macItem->text().trimmed();
        // Each row is compared with every other row, so two identical rows are reported at the
        // first of them.
        for (int other = 0; other < table->rowCount(); ++other) {
            QComboBox *otherCombos[4];
            if (other == row || !rowCombos(other, otherCombos))
                continue;
            const RouteEntry otherRoute{otherCombos[0]->currentText(), otherCombos[1]->currentText(),
                                        otherCombos[2]->currentText(), otherCombos[3]->currentText()};
            if (otherRoute == route) {
                MessageBoxes::warning(this, tr("配置冲突"),
                                      tr("存在重复的路由配置(IP组合必须唯一)，请检查第 %1 行。").arg(number));
                return false;
            }
        }
        if (!mac.isEmpty() && !NetworkScriptGenerator::isValidMac(mac)) {
            MessageBoxes::warning(this, tr("格式错误"), tr("第 %1 行的MAC地址格式不正确。").arg(number));
            return false;
        }
        routes.append(route);
        // If two rows share a product IP, the MAC of the later row wins in macs.
        if (!mac.isEmpty())
            macs.insert(route.productIP, mac);
    }

    // MAC entries of the old routes are cleared first, so a MAC left empty at Confirm removes the
    // stored one. Entries under product IPs used by no old route are kept.
    for (const RouteEntry &old : dut->route)
        dut->staticArp.remove(old.productIP);
    dut->route = routes;
    for (auto it = macs.constBegin(); it != macs.constEnd(); ++it)
        dut->staticArp.insert(it.key(), it.value());
    klog::info("Routes of DUT{} confirmed: {} route(s), {} product MAC(s)", dutIndex + 1, routes.size(),
               macs.size());
    return true;
}
