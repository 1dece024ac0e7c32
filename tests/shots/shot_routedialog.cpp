/*
 * Pictures the route dialog, given 0 and the shared shot bench.
 */
#include "kelvaronroutedialog.h"
#include "shotbench.h"
#include "shotregistry.h"

static ShotRegistration shot(QStringLiteral("kelvaron-routedialog"), [] {
    return static_cast<QWidget *>(new KelvaronRouteDialog(0, &shotBench()));
});
