/*
 * Pictures the IP config dialog with its current and new address fields filled through the
 * dialog's accessors.
 */
#include "kelvaronipconfigdialog.h"
#include "shotregistry.h"

#include <QLineEdit>

static ShotRegistration shot(QStringLiteral("kelvaron-ipconfigdialog"), [] {
    auto *dialog = new KelvaronIPConfigDialog;
    dialog->currentEdit()->setText(QStringLiteral("192.168.1.120"));
    dialog->newEdit()->setText(QStringLiteral("192.168.1.160"));
    return static_cast<QWidget *>(dialog);
});
