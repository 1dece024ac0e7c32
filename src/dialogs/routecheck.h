#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QStringList>

class QWidget;

// The route check after an IP-list edit, as the dialogs run it: the model's
// removal of invalid routes plus the information box that lists them.
// GUI thread only.

// Removes the routes of one DUT that name an IP missing from its list. The
// removed lines are appended to lines (when given); with showMessage they are
// shown in an information box. Returns how many routes were removed.
int pruneDutRoutes(int dutIndex, SwitchConfig &config, bool showMessage,
                   QStringList *lines = nullptr, QWidget *parent = nullptr);

// For PC every DUT, otherwise the DUT at dutIndex. With showMessage one
// information box lists every removed route.
void pruneInvalidRoutes(SwitchConfig &config, KelvaronDUTType type, int dutIndex, bool showMessage,
                        QWidget *parent = nullptr);
