/*
 * Shows ConsoleCount DUT consoles as tabs of one QTabWidget, with tab index equal to console
 * index. Each console's connection and execution signals rewrite its tab title. The title itself
 * holds the state: the execution slot reads the connected mark back from the current text.
 * setCommandManager and notifySwitchIpChanged pass on to every console in index order.
 */
#include "kelvarondutswidget.h"

#include "kelvarondutwidget.h"
#include "uiutils.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Marks are appended after the name in this order: connected, then running.
const QString ConnectedMark = QStringLiteral(" ●");
const QString RunningMark = QStringLiteral(" ◉");

QString dutTitle(int dutIndex)
{
    // A zero-based index becomes a one-based title: index 0 is "DUT1".
    return QStringLiteral("DUT%1").arg(dutIndex + 1);
}

} // namespace

KelvaronDutsWidget::KelvaronDutsWidget(const QString *switchIp, QWidget *parent)
    : QWidget(parent), switchIp(switchIp)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabWidget = new QTabWidget(this);
    tabWidget->setTabPosition(QTabWidget::North);
    tabWidget->setDocumentMode(true);
    tabWidget->setStyleSheet(Common::UiUtils::getTabStyle());
    layout->addWidget(tabWidget);

    // Tabs are added in index order, so the slots below can use a console's dutIndex as its tab
    // index.
    for (int i = 0; i < ConsoleCount; ++i) {
        auto *console = new KelvaronDutWidget(i, switchIp, tabWidget);
        consoles[static_cast<std::size_t>(i)] = console;
        tabWidget->addTab(console, dutTitle(i));
        connect(console, &KelvaronDutWidget::connectionStateChanged, this,
                &KelvaronDutsWidget::onDutConnectionStateChanged);
        connect(console, &KelvaronDutWidget::executionStateChanged, this,
                &KelvaronDutsWidget::onDutExecutionStateChanged);
    }
}

KelvaronDutWidget *KelvaronDutsWidget::console(int dutIndex) const
{
    // Out-of-range indexes give null rather than reading past the array.
    if (dutIndex < 0 || dutIndex >= ConsoleCount)
        return nullptr;
    return consoles[static_cast<std::size_t>(dutIndex)];
}

void KelvaronDutsWidget::setCommandManager(KelvaronCommandManager *manager)
{
    commandManager = manager;
    for (KelvaronDutWidget *console : consoles)
        console->setCommandManager(manager);
}

void KelvaronDutsWidget::notifySwitchIpChanged()
{
    for (KelvaronDutWidget *console : consoles)
        console->handleSwitchIpChanged();
}

void KelvaronDutsWidget::onDutConnectionStateChanged(int dutIndex, bool connected)
{
    if (dutIndex < 0 || dutIndex >= ConsoleCount)
        return;
    // Rebuilt from the name and the connected mark only, so a running mark is dropped: "DUT2 ● ◉"
    // with connected false becomes "DUT2".
    tabWidget->setTabText(dutIndex, dutTitle(dutIndex) + (connected ? ConnectedMark : QString()));
}

void KelvaronDutsWidget::onDutExecutionStateChanged(int dutIndex, bool executing)
{
    if (dutIndex < 0 || dutIndex >= ConsoleCount)
        return;
    const QString title = tabWidget->tabText(dutIndex);
    // The connection state is not stored anywhere else; it is read back from the title.
    const bool connected = title.contains(ConnectedMark);
    // The title is rewritten only when the running mark must appear or go, and it keeps the
    // connected mark either way.
    if (executing && !title.contains(RunningMark))
        tabWidget->setTabText(dutIndex, dutTitle(dutIndex) + (connected ? ConnectedMark : QString()) + RunningMark);
    else if (!executing && title.contains(RunningMark))
        tabWidget->setTabText(dutIndex, dutTitle(dutIndex) + (connected ? ConnectedMark : QString()));
}
