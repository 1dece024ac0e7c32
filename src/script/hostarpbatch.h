#pragma once

#include "switchconfig.h"

#include <QMap>
#include <QString>

// The Windows batch that pins the host's ARP entries for every route's vethIP
// to the DUT end's derived MAC. Returns the text with CR LF between lines and
// none after the last, or an empty text when there is nothing to pin (no MAC
// table: logged as an error; no route: silent). Encoding to GBK and running
// the batch are the caller's.
QString buildArpBatch(const QMap<QString, QString> &vethMacTable, const SwitchConfig &config);
