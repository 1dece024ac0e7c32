#pragma once

#include <QWidget>

#include <array>

class QTabWidget;
class KelvaronCommandManager;
class KelvaronDutWidget;

// The six DUT consoles of one test bench as tabs "DUT1" … "DUT6"; a tab's
// title carries " ●" while its console is connected and " ◉" while a command
// or loop runs there. GUI thread only.
class KelvaronDutsWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ConsoleCount = 6;

    // switchIp: the tab's switch IP, owned by the tab and outliving this
    // widget; each console reads it at every connect.
    explicit KelvaronDutsWidget(const QString *switchIp, QWidget *parent = nullptr);

    // Not owned; shared by every console of every tab.
    void setCommandManager(KelvaronCommandManager *manager);
    // Connected consoles reconnect to the new address, DUT1 first.
    void notifySwitchIpChanged();

    KelvaronDutWidget *console(int dutIndex) const;
    QTabWidget *tabs() const { return tabWidget; }

public slots:
    void onDutConnectionStateChanged(int dutIndex, bool connected);
    void onDutExecutionStateChanged(int dutIndex, bool executing);

private:
    KelvaronCommandManager *commandManager = nullptr;
    const QString *switchIp;
    QTabWidget *tabWidget = nullptr;
    std::array<KelvaronDutWidget *, ConsoleCount> consoles{};
};
