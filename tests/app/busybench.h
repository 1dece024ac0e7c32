#pragma once

#include "kelvaronwidget.h"

#include <QString>

#include <functional>

// A test-bench tab whose configure and sync runs need no board. Each run
// spins a local event loop, as the real workflow's progress dialog processes
// events between its SSH steps, and calls duringRun from inside that loop;
// when duringRun returns, the loop and the run end. So a test can act on the
// tab and the window exactly where a user could while a workflow runs.
class BusyBench : public KelvaronWidget
{
public:
    explicit BusyBench(QWidget *parent = nullptr);

    // Called once, inside the first run that starts after it was set.
    std::function<void()> duringRun;
    // When not empty, the run throws a std::runtime_error with this text
    // after its loop, as a workflow that failed unexpectedly would.
    QString throwText;
    int configureRuns = 0;
    int syncRuns = 0;

protected:
    void runConfigureWorkflow() override;
    bool runSyncWorkflow() override;

private:
    void spin();
};
