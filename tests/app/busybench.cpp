#include "busybench.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>
#include <utility>

BusyBench::BusyBench(QWidget *parent) : KelvaronWidget(parent)
{
}

void BusyBench::runConfigureWorkflow()
{
    ++configureRuns;
    spin();
}

bool BusyBench::runSyncWorkflow()
{
    ++syncRuns;
    spin();
    return false;
}

void BusyBench::spin()
{
    // Taken out first: a tab that let a second run start inside this one
    // must show up as a second run, not as endless recursion.
    std::function<void()> during = std::exchange(duringRun, {});
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop, &during]() {
        if (during)
            during();
        loop.quit();
    });
    loop.exec();
    if (!throwText.isEmpty())
        throw std::runtime_error(throwText.toStdString());
}
