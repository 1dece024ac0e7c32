/*
 * Builds the switch tab: a config pane with import, configure, export and sync buttons beside a
 * diagram, over a pane of DUT consoles in a splitter. The diagram holds the host button, the
 * switch IP field and one row of DUT buttons per DUT index. All of it reads and edits the one
 * SwitchConfig member, config. The address and route dialogs get a pointer to it, every list
 * button shows a summary of it as its tooltip, and the IP field writes its trimmed text into
 * config.ip. Configure and sync run a KelvaronDUTConfig workflow under WorkflowGuard, and are
 * refused while a workflow runs on this tab or the workflow lock is held.
 */
#include "kelvaronwidget.h"

#include "configsummary.h"
#include "filedialogs.h"
#include "kelvarondutconfig.h"
#include "kelvarondutswidget.h"
#include "kelvaronipdialog.h"
#include "kelvaronroutedialog.h"
#include "kelvaronsettings.h"
#include "klog.h"
#include "messageboxes.h"
#include "scriptinputcheck.h"
#include "workflowlock.h"

#include <QDir>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace {

// The #name selector matches only the widget with that object name, so the border does not repeat
// on its children.
const char kPaneStyle[] = "QWidget#%1 { border: 1px solid #bdbdbd; border-radius: 3px; }";
// %1: the top margin, where the title sits; it must hold the whole bold
// title, or the title is cut and the buttons cover it.
const char kDutBoxStyle[] =
    "QGroupBox { border: 1px solid #bdbdbd; border-radius: 3px; margin-top: %1px; } "
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; "
    "padding: 0 3px; font-weight: bold; }";

// Used for the column titles and the switch label so they stand out from the buttons.
QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Marks a tab busy, holds the program's workflow lock and locks the tab's
// config pane for the length of one workflow, and undoes all three on every
// way out, an exception included.
class WorkflowGuard
{
public:
    // The lock member is declared first, so it is taken before the constructor body runs. The
    // assert then checks that it was obtained.
    WorkflowGuard(bool &running, QWidget *pane) : running(running), pane(pane)
    {
        Q_ASSERT(lock.owns());
        running = true;
        pane->setEnabled(false);
    }
    // The body runs before the members are destroyed, so the flag and pane are restored first and
    // the lock is released last.
    ~WorkflowGuard()
    {
        running = false;
        if (pane)
            pane->setEnabled(true);
    }
    WorkflowGuard(const WorkflowGuard &) = delete;
    WorkflowGuard &operator=(const WorkflowGuard &) = delete;

private:
    WorkflowLock lock;
    bool &running;
    // QPointer becomes null if the pane is deleted during the workflow, so the destructor skips it
    // instead of touching a deleted widget.
    QPointer<QWidget> pane;
};

} // namespace

KelvaronWidget::KelvaronWidget(QWidget *parent)
    : QWidget(parent), settings(KelvaronSettings::instance())
{
    // The tab starts from the settings' default config until setSwitchConfig, import or sync
    // replaces it.
    config = settings->defaultSwitchConfig();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    configPane = createConfigPane();
    splitter->addWidget(configPane);

    auto *dutPane = new QWidget(splitter);
    dutPane->setObjectName(QStringLiteral("dutWidget"));
    dutPane->setStyleSheet(QString::fromLatin1(kPaneStyle).arg(QStringLiteral("dutWidget")));
    auto *dutLayout = new QVBoxLayout(dutPane);
    dutLayout->setContentsMargins(3, 3, 3, 3);
    dutLayout->setSpacing(0);
    // The DUT widget gets the address of config.ip, a member that stays in place when config is
    // reassigned, so it always sees the current switch IP.
    dutsWidget = new KelvaronDutsWidget(&config.ip, dutPane);
    dutsWidget->setObjectName(QStringLiteral("dutsWidget"));
    dutsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Keeps the consoles' pane open when the diagram asks for all the height.
    dutsWidget->setMinimumHeight(200);
    dutLayout->addWidget(dutsWidget);
    splitter->addWidget(dutPane);

    // Gives the config pane about four sevenths of the height and the consoles three sevenths.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter);
}

QWidget *KelvaronWidget::createConfigPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("configWidget"));
    pane->setStyleSheet(QString::fromLatin1(kPaneStyle).arg(QStringLiteral("configWidget")));
    auto *layout = new QHBoxLayout(pane);
    // The wide left margin moves the button column away from the pane's edge.
    layout->setContentsMargins(60, 5, 5, 5);
    layout->setSpacing(20);
    layout->addWidget(createButtonColumn(pane));

    auto *diagram = new QWidget(pane);
    diagram->setObjectName(QStringLiteral("diagramWidget"));
    diagramGrid = new QGridLayout(diagram);
    diagramGrid->setContentsMargins(10, 0, 0, 0);
    diagramGrid->setSpacing(5);
    buildDiagram(diagram);
    layout->addWidget(diagram);
    layout->addStretch();
    return pane;
}

QWidget *KelvaronWidget::createButtonColumn(QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(QStringLiteral("buttonsWidget"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignCenter);

    auto makeButton = [column](const QString &text, const QString &tip) {
        auto *button = new QPushButton(text, column);
        button->setToolTip(tip);
        return button;
    };
    importButton = makeButton(tr("导入"), tr("导入网络配置"));
    configButton = makeButton(tr("配置"), tr("配置交换机网络"));
    exportButton = makeButton(tr("导出"), tr("导出当前网络配置"));
    syncButton = makeButton(tr("同步"), tr("从交换机同步网络配置信息"));

    layout->addStretch();
    for (QPushButton *button : {importButton, configButton, exportButton, syncButton})
        layout->addWidget(button);
    layout->addStretch();

    // Each button is wired as it is built, so the four slots work as soon as the column exists.
    connect(importButton, &QPushButton::clicked, this, &KelvaronWidget::onImportButtonClicked);
    connect(configButton, &QPushButton::clicked, this, &KelvaronWidget::onConfigButtonClicked);
    connect(exportButton, &QPushButton::clicked, this, &KelvaronWidget::onExportButtonClicked);
    connect(syncButton, &QPushButton::clicked, this, &KelvaronWidget::onSyncButtonClicked);
    return column;
}

QWidget *KelvaronWidget::createSwitchBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(boldLabel(tr("交换机"), box));
    layout->addWidget(new QLabel(tr("IP:"), box));
    // The field starts with the IP from config and feeds every edit back through onIpTextChanged.
    ipEdit = new QLineEdit(config.ip, box);
    ipEdit->setObjectName(QStringLiteral("ipEdit"));
    layout->addWidget(ipEdit);
    connect(ipEdit, &QLineEdit::textChanged, this, &KelvaronWidget::onIpTextChanged);
    return box;
}

void KelvaronWidget::buildDiagram(QWidget *container)
{
    // Empties the grid first, deleting the widgets it held, so each call builds a fresh diagram. A
    // layout item without a widget yields null, which delete ignores.
    while (QLayoutItem *item = diagramGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    diagramGrid->addWidget(boldLabel(tr("主机"), container), 0, 0);
    // Grid columns: 0 is the host, 1 an arrow, 2 to 4 the DUT box, 5 an arrow and 6 the product.
    // The switch field spans the DUT box columns in row 0.
    diagramGrid->addWidget(createSwitchBox(container), 0, 2, 1, 3, Qt::AlignCenter);
    diagramGrid->addWidget(boldLabel(tr("产品"), container), 0, 6);

    // The single host button spans all DUT rows, starting at row 1 below the titles.
    hostButton = createListButton(-1, PC, container);
    diagramGrid->addWidget(hostButton, 1, 0, DUT_COUNT, 1, Qt::AlignCenter);
    for (int i = 0; i < DUT_COUNT; ++i) {
        const int row = i + 1;
        diagramGrid->addWidget(createArrow(container), row, 1, Qt::AlignCenter);
        diagramGrid->addWidget(createDutBox(i, container), row, 2, 1, 3);
        diagramGrid->addWidget(createArrow(container), row, 5, Qt::AlignCenter);
        dutButtons[static_cast<std::size_t>(i)].product = createListButton(i, PRODUCT, container);
        diagramGrid->addWidget(dutButtons[static_cast<std::size_t>(i)].product, row, 6, Qt::AlignCenter);
    }

    // The arrow columns 1 and 5 do not stretch, so extra width goes to the host, DUT box and
    // product columns.
    const int stretches[] = {1, 0, 1, 1, 1, 0, 1};
    for (int column = 0; column < 7; ++column)
        diagramGrid->setColumnStretch(column, stretches[column]);
}

QGroupBox *KelvaronWidget::createDutBox(int dutIndex, QWidget *parent)
{
    auto *box = new QGroupBox(tr("DUT%1").arg(dutIndex + 1), parent);
    box->setAlignment(Qt::AlignHCenter);
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // The top margin is the bold title's font height, so the title fits whatever the font size.
    box->setStyleSheet(QString::fromLatin1(kDutBoxStyle).arg(QFontMetrics(titleFont).height()));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(5);
    DutButtons &buttons = dutButtons[static_cast<std::size_t>(dutIndex)];
    buttons.veth = createListButton(dutIndex, VETH, box);
    buttons.route = createListButton(dutIndex, ROUTE, box);
    buttons.eth = createListButton(dutIndex, ETH, box);
    layout->addWidget(buttons.veth);
    layout->addWidget(buttons.route);
    layout->addWidget(buttons.eth);
    return box;
}

QPushButton *KelvaronWidget::createListButton(int dutIndex, KelvaronDUTType type, QWidget *parent)
{
    // For the host, dutIndex is -1 and this number is unused; DUT 0 gets the label number 1.
    const QString number = QString::number(dutIndex + 1);
    auto *button = new QPushButton(parent);
    switch (type) {
    case PC:
        button->setText(tr("主机"));
        button->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
        break;
    case VETH:
        button->setText(QStringLiteral("veth") + number);
        button->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
        break;
    case ROUTE:
        button->setText(tr("—路由—"));
        break;
    case ETH:
        button->setText(QStringLiteral("eth") + number);
        button->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
        break;
    case PRODUCT:
        button->setText(tr("产品%1").arg(number));
        button->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
        break;
    }
    button->setToolTip(configSummaryHtml(dutIndex, config, type));
    // Captures dutIndex and type by value. After the dialog closes, the clicked button's tooltip
    // is rebuilt from the possibly changed config.
    connect(button, &QPushButton::clicked, this, [this, dutIndex, type]() {
        if (type == ROUTE)
            onRouteButtonClicked(dutIndex);
        else
            onPushButtonClicked(dutIndex, type);
        refreshToolTip(dutIndex, type);
    });
    return button;
}

QLabel *KelvaronWidget::createArrow(QWidget *parent)
{
    auto *arrow = new QLabel(QStringLiteral("→"), parent);
    arrow->setFixedSize(20, 20);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setStyleSheet(QStringLiteral("color: red;"));
    return arrow;
}

// The host button is found by type alone. For DUT buttons, an index outside 0 to DUT_COUNT-1 gives
// null, which refreshToolTip skips.
QPushButton *KelvaronWidget::buttonFor(int dutIndex, KelvaronDUTType type) const
{
    if (type == PC)
        return hostButton;
    if (dutIndex < 0 || dutIndex >= DUT_COUNT)
        return nullptr;
    const DutButtons &buttons = dutButtons[static_cast<std::size_t>(dutIndex)];
    switch (type) {
    case VETH: return buttons.veth;
    case ROUTE: return buttons.route;
    case ETH: return buttons.eth;
    case PRODUCT: return buttons.product;
    case PC: break;
    }
    return nullptr;
}

void KelvaronWidget::refreshToolTip(int dutIndex, KelvaronDUTType type)
{
    if (QPushButton *button = buttonFor(dutIndex, type))
        button->setToolTip(configSummaryHtml(dutIndex, config, type));
}

void KelvaronWidget::refreshToolTips()
{
    // Rebuilds the host tooltip and the four per-DUT tooltips of every row, for use after config
    // changes as a whole.
    refreshToolTip(-1, PC);
    for (int i = 0; i < DUT_COUNT; ++i)
        for (KelvaronDUTType type : {VETH, ROUTE, ETH, PRODUCT})
            refreshToolTip(i, type);
}

void KelvaronWidget::setCommandManager(KelvaronCommandManager *manager)
{
    commandManager = manager;
    dutsWidget->setCommandManager(manager);
}

void KelvaronWidget::setSwitchConfig(const SwitchConfig &cfg)
{
    config = cfg;
    showSwitchIp();
    refreshToolTips();
}

void KelvaronWidget::showSwitchIp()
{
    // Blocking signals keeps this write from re-entering onIpTextChanged.
    const QSignalBlocker blocker(ipEdit);
    ipEdit->setText(config.ip);
}

void KelvaronWidget::onIpTextChanged(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed != config.ip)
        config.ip = trimmed;
}

void KelvaronWidget::onSwitchIPChanged(const QString &oldIp, const QString &newIp)
{
    // A change is applied only when it renames the IP this tab currently uses. Changes for any
    // other switch are ignored.
    if (config.ip != oldIp)
        return;
    config.ip = newIp;
    dutsWidget->notifySwitchIpChanged();
    showSwitchIp();
}

void KelvaronWidget::onPushButtonClicked(int dutIndex, KelvaronDUTType dutType)
{
    try {
        runIpDialog(dutIndex, dutType);
        // Editing a list may prune routes: of this DUT, or of every DUT when
        // host addresses went away.
        if (dutType == PC) {
            for (int i = 0; i < DUT_COUNT; ++i)
                refreshToolTip(i, ROUTE);
        } else {
            refreshToolTip(dutIndex, ROUTE);
        }
    } catch (...) {
        MessageBoxes::critical(this, tr("错误"), tr("添加IP异常"));
    }
}

void KelvaronWidget::onRouteButtonClicked(int dutIndex)
{
    if (dutIndex < 0 || dutIndex >= DUT_COUNT)
        return;
    // The route dialog needs the host address and this DUT's veth, eth and product addresses. The
    // first one missing is named in the warning.
    const DutConfig &dut = config.duts[static_cast<std::size_t>(dutIndex)];
    QString missing;
    if (config.pc.isEmpty())
        missing = tr("请先配置PC的IP地址");
    else if (dut.veth.isEmpty())
        missing = tr("请先配置veth的IP地址");
    else if (dut.eth.isEmpty())
        missing = tr("请先配置eth的IP地址");
    else if (dut.product.isEmpty())
        missing = tr("请先配置产品的IP地址");
    if (!missing.isEmpty()) {
        MessageBoxes::warning(this, tr("警告"), missing);
        return;
    }
    runRouteDialog(dutIndex);
}

bool KelvaronWidget::refuseWhileAnotherRuns()
{
    // Refusal is reported through the status signal rather than a message box.
    if (!WorkflowLock::isHeld())
        return false;
    klog::info("Starting a workflow refused: another test bench is running one");
    emit sigStatusMessage(tr("有测试台正在执行配置操作，请等待完成"));
    return true;
}

bool KelvaronWidget::switchIpUsable()
{
    if (config.ip.isEmpty()) {
        MessageBoxes::warning(this, tr("警告"), tr("请先输入交换机IP地址"));
        return false;
    }
    // The resolver would quietly reach another board (192.168.010.1 is
    // 192.168.8.1 to it).
    if (isMisreadNumericAddress(config.ip)) {
        klog::warning("Switch IP {} refused: the resolver would read it as another address",
                      klog::text(config.ip));
        MessageBoxes::warning(this, tr("警告"),
                              tr("交换机IP地址 %1 无效：请输入不带前导零的四段十进制IPv4地址或主机名。")
                                  .arg(config.ip));
        return false;
    }
    return true;
}

void KelvaronWidget::onConfigButtonClicked()
{
    // The running workflow's event processing can deliver this slot again;
    // a second run nested inside the first would share the tab with it.
    if (workflowRunning || refuseWhileAnotherRuns())
        return;
    // The switch IP is checked before the confirmation, so the user is never asked to confirm a
    // run that cannot start.
    if (!switchIpUsable())
        return;
    if (!MessageBoxes::question(this, tr("确认配置"),
                                tr("警告：此操作将清空网络交换机上的所有现有配置。\n\n确定要继续进行配置吗？")))
        return;
    // The guard lives inside the try, so after an exception the lock is released and the pane
    // re-enabled before the error box opens.
    try {
        const WorkflowGuard busy(workflowRunning, configPane);
        runConfigureWorkflow();
    } catch (const std::exception &e) {
        MessageBoxes::critical(this, tr("配置失败"),
                               tr("配置过程中发生异常: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        MessageBoxes::critical(this, tr("配置失败"), tr("配置过程中发生未知异常"));
    }
}

void KelvaronWidget::onSyncButtonClicked()
{
    if (workflowRunning || refuseWhileAnotherRuns())
        return;
    if (!switchIpUsable())
        return;
    const QString text = tr("📥 同步网络交换机配置\n\n此操作将：\n• 从交换机 (%1) 下载最新配置信息\n"
                            "• 覆盖界面上的当前配置显示\n• 丢失界面上未保存的配置修改\n\n"
                            "建议在同步前保存当前配置。\n\n确定要继续同步吗？")
                             .arg(config.ip);
    if (!MessageBoxes::question(this, tr("确认同步"), text))
        return;
    bool synced = false;
    {
        // The block ends the guard before the refresh, so the pane is enabled again when the
        // synced values are shown.
        const WorkflowGuard busy(workflowRunning, configPane);
        synced = runSyncWorkflow();
    }
    if (synced) {
        // The board's copy may carry another management IP; the field must
        // show what the next configure will use.
        showSwitchIp();
        refreshToolTips();
    }
}

void KelvaronWidget::onExportButtonClicked()
{
    const QString path = FileDialogs::getSaveFileName(
        this, tr("保存配置文件"), QDir::homePath() + QStringLiteral("/kelvaron_config.json"),
        tr("JSON文件 (*.json)"));
    if (path.isEmpty())
        return;
    // The whole current config is written, including edits not yet sent to the switch.
    if (settings->saveSwitchConfigFile(path, config))
        MessageBoxes::information(this, tr("成功"), tr("配置已成功导出"));
    else
        MessageBoxes::critical(this, tr("错误"), tr("导出配置文件失败"));
}

void KelvaronWidget::onImportButtonClicked()
{
    const QString path = FileDialogs::getOpenFileName(this, tr("选择配置文件"), QDir::homePath(),
                                                      tr("JSON文件 (*.json)"));
    if (path.isEmpty())
        return;
    // config is handed over by reference; after a successful load the field and tooltips are
    // refreshed from it.
    if (!settings->loadSwitchConfigFile(path, config)) {
        MessageBoxes::critical(this, tr("错误"), tr("导入配置文件失败"));
        return;
    }
    showSwitchIp();
    refreshToolTips();
    MessageBoxes::information(this, tr("成功"), tr("配置已成功导入"));
}

void KelvaronWidget::runIpDialog(int dutIndex, KelvaronDUTType dutType)
{
    // The dialog gets a pointer to config and runs modally. The tooltips are refreshed by the
    // callers after it returns.
    KelvaronIPDialog dialog(dutIndex, dutType, &config, this);
    dialog.exec();
}

void KelvaronWidget::runRouteDialog(int dutIndex)
{
    KelvaronRouteDialog dialog(dutIndex, &config, this);
    dialog.exec();
}

void KelvaronWidget::runConfigureWorkflow()
{
    // One workflow object per click; its end closes the progress dialog.
    KelvaronDUTConfig workflow(this);
    // Autostart is installed only after the network configure reports success and the setting asks
    // for it.
    if (workflow.configureNetwork(config) && settings->isConfigAutoStart)
        workflow.installAutostart(config);
}

bool KelvaronWidget::runSyncWorkflow()
{
    KelvaronDUTConfig workflow(this);
    return workflow.syncConfigFromSwitch(config);
}
