/*
 * Pictures the discovered-boards dialog over a list of three boards recorded at fixed times, with
 * discovery shown running and row 1 selected.
 */
#include "discoveredboardlist.h"
#include "kelvarondiscoveredboardsdialog.h"
#include "shotregistry.h"

#include <QDateTime>

static ShotRegistration shot(QStringLiteral("kelvaron-discoveredboards"), [] {
    auto *list = new DiscoveredBoardList;
    // A fixed time keeps the recorded times the same on every run: 95 s, 3 s and 0 s before it.
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 42, 7));
    list->record(QStringLiteral("192.168.1.120"), QStringLiteral("192.168.1.120"), now.addSecs(-95));
    list->record(QStringLiteral("192.168.1.121"), QStringLiteral("192.168.1.121"), now.addSecs(-3));
    list->record(QStringLiteral("10.18.0.7"), QStringLiteral("10.18.0.1"), now);
    auto *dialog = new KelvaronDiscoveredBoardsDialog(list);
    // The list is built without a parent; parenting it to the dialog deletes it with the dialog.
    list->setParent(dialog);
    dialog->setDiscoveryRunning(true);
    dialog->selectRow(1);
    return static_cast<QWidget *>(dialog);
});
