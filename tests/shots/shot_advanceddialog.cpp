/*
 * Pictures the advanced dialog, given 0 and the first DUT of the shared shot bench.
 */
#include "kelvaronadvanceddialog.h"
#include "shotbench.h"
#include "shotregistry.h"

static ShotRegistration shot(QStringLiteral("kelvaron-advanceddialog"), [] {
    return static_cast<QWidget *>(new KelvaronAdvancedDialog(0, &shotBench().duts[0]));
});
