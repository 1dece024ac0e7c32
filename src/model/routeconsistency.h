#pragma once

#include "kelvarondutype.h"
#include "switchconfig.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Keeps the routes of a test bench in step with its IP lists when the user
// edits them. Each route names one IP of the host list and one of the DUT's
// veth, eth and product lists; the list kind selects which of the four route
// fields an operation looks at (PC, VETH, ETH, PRODUCT; ROUTE has none).
// All of them change config in place and run on the GUI thread.

// Removes the routes whose field for the kind is one of ips. dutIndex < 0:
// every DUT; 0-5: that DUT; anything else: none.
void deleteRoutesUsingIps(SwitchConfig &config, KelvaronDUTType type, int dutIndex,
                          const QSet<QString> &ips);

// Rewrites the field for the kind through renames (old IP -> new IP). Each
// field is looked up once, so an exchange A -> B, B -> A swaps them.
// dutIndex 0-5: that DUT; anything else: every DUT.
void renameRouteIps(SwitchConfig &config, KelvaronDUTType type, int dutIndex,
                    const QMap<QString, QString> &renames);

// Removes the routes of one DUT that name an IP missing from its list, and
// clears isEnableRoute when none is left. Returns one line per removed route
// ("pc->veth->eth->product (reason)"). Showing them is the caller's business.
QStringList removeInvalidDutRoutes(int dutIndex, SwitchConfig &config);

// The validity check after an edit of the list of the given kind: for PC every
// DUT (lines prefixed "DUT<n>: "), otherwise the DUT at dutIndex. Returns one
// line per removed route.
QStringList removeInvalidRoutes(SwitchConfig &config, KelvaronDUTType type, int dutIndex);

// The text of the box that tells the user which routes were removed.
QString removedRoutesTitle();
QString removedRoutesText(const QStringList &lines);
