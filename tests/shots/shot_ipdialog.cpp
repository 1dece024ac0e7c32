#include "kelvaronipdialog.h"
#include "shotbench.h"
#include "shotregistry.h"

// The eth list: VLAN and subnet editable, the Advanced button shown.
static ShotRegistration shot(QStringLiteral("kelvaron-ipdialog"), [] {
    return static_cast<QWidget *>(new KelvaronIPDialog(0, ETH, &shotBench()));
});
