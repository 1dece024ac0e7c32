/*
 * Pictures the config dialog as constructed, with no content set.
 */
#include "kelvaronconfigdialog.h"
#include "shotregistry.h"

static ShotRegistration shot(QStringLiteral("kelvaron-configdialog"), [] {
    return static_cast<QWidget *>(new KelvaronConfigDialog);
});
