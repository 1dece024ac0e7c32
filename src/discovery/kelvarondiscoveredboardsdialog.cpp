/*
 * Builds a modeless table view over the shared board list, with a status line and a use button,
 * and turns the selected row into the useAddressRequested signal. The view reads the model
 * directly, so rows that discovery adds appear while the dialog is open. The use button follows
 * the selection through updateButtons. Both the button and a double-click go through
 * onUseAddressClicked, which emits only a non-empty address.
 */
#include "kelvarondiscoveredboardsdialog.h"

#include "discoveredboardlist.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

KelvaronDiscoveredBoardsDialog::KelvaronDiscoveredBoardsDialog(DiscoveredBoardList *boards, QWidget *parent)
    : QDialog(parent), boards(boards)
{
    setWindowTitle(tr("已发现的交换机"));
    setWindowIcon(QIcon(QStringLiteral(":/resource/search.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(520, 300);

    auto *layout = new QVBoxLayout(this);
    stateLabel = new QLabel(this);
    stateLabel->setWordWrap(true);
    layout->addWidget(stateLabel);

    view = new QTableView(this);
    // The model must be set first: the view's selection model, connected below, exists only once a
    // model is set.
    view->setModel(boards);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    // Columns size to their text, and the last one takes the remaining width.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(view, 1);

    auto *row = new QHBoxLayout;
    useButton = new QPushButton(tr("设为当前测试台交换机IP"), this);
    useButton->setToolTip(tr("把选中的地址填入当前测试台的交换机IP"));
    closeButton = new QPushButton(tr("关闭"), this);
    row->addWidget(useButton);
    row->addStretch();
    row->addWidget(closeButton);
    layout->addLayout(row);

    connect(useButton, &QPushButton::clicked, this, &KelvaronDiscoveredBoardsDialog::onUseAddressClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(view, &QTableView::doubleClicked, this, &KelvaronDiscoveredBoardsDialog::onUseAddressClicked);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KelvaronDiscoveredBoardsDialog::updateButtons);
    connect(boards, &QAbstractItemModel::modelReset, this, &KelvaronDiscoveredBoardsDialog::updateButtons);
    // The dialog starts with the not-listening text until setDiscoveryRunning(true) is called.
    setDiscoveryRunning(false);
    updateButtons();
}

QString KelvaronDiscoveredBoardsDialog::selectedAddress() const
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // With single selection at most one row is selected. A row outside the list gives an empty
    // string through addressAt.
    return rows.isEmpty() ? QString() : boards->addressAt(rows.first().row());
}

void KelvaronDiscoveredBoardsDialog::selectRow(int row)
{
    view->selectRow(row);
}

void KelvaronDiscoveredBoardsDialog::setDiscoveryRunning(bool running)
{
    stateLabel->setText(running ? tr("设备发现已开启：收到广播的交换机会列在下面。")
                                : tr("设备发现未开启：在设置菜单中选择“开启设备发现”后，收到广播的交换机会列在下面。"));
}

void KelvaronDiscoveredBoardsDialog::updateButtons()
{
    useButton->setEnabled(!selectedAddress().isEmpty());
}

void KelvaronDiscoveredBoardsDialog::onUseAddressClicked()
{
    const QString address = selectedAddress();
    // The empty check also covers a double-click while no row is selected.
    if (!address.isEmpty())
        emit useAddressRequested(address);
}
