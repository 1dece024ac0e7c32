#pragma once

#include "switchconfig.h"

#include <QString>
#include <QStringList>

class KelvaronWindow;
class QAction;
class QStatusBar;
class QTabWidget;

// Small look-ups the main-window tests share: they find the real widgets the
// way a user would see them (by text), so the tests drive the window itself.
QTabWidget *tabs(KelvaronWindow *w);
QStatusBar *status(KelvaronWindow *w);
QStringList tabNames(KelvaronWindow *w);
// The tool-bar or menu action with this text; null when there is none.
QAction *action(KelvaronWindow *w, const QString &text);
// Presses the close button of the tab at index.
void clickClose(KelvaronWindow *w, int index);
// The default bench with the given switch IP, one host address and one veth
// address on DUT3.
SwitchConfig bench(const QString &ip, const QString &pcIp);
