/*
 * Wraps the model's route pruning for the dialogs: each call removes the invalid routes first,
 * then, when asked, lists them in one information box built from the shared title and text
 * helpers.
 */
#include "routecheck.h"

#include "messageboxes.h"
#include "routeconsistency.h"

namespace {

void showRemoved(QWidget *parent, const QStringList &lines)
{
    MessageBoxes::information(parent, removedRoutesTitle(), removedRoutesText(lines));
}

} // namespace

int pruneDutRoutes(int dutIndex, SwitchConfig &config, bool showMessage, QStringList *lines,
                   QWidget *parent)
{
    const QStringList removed = removeInvalidDutRoutes(dutIndex, config);
    // With nothing removed it returns 0 at once, so lines is left untouched and no box appears,
    // and callers can simply add up the counts.
    if (removed.isEmpty())
        return 0;
    if (lines)
        lines->append(removed);
    if (showMessage)
        showRemoved(parent, removed);
    return removed.size();
}

void pruneInvalidRoutes(SwitchConfig &config, KelvaronDUTType type, int dutIndex, bool showMessage,
                        QWidget *parent)
{
    const QStringList removed = removeInvalidRoutes(config, type, dutIndex);
    if (showMessage && !removed.isEmpty())
        showRemoved(parent, removed);
}
