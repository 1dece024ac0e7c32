#pragma once

#include "ipentry.h"

#include <QMap>
#include <QString>

// IP address -> entry. QMap iterates in plain string order of the keys
// (192.168.1.10 before 192.168.1.2); every list shown, written or turned
// into script lines follows that order.
using IpList = QMap<QString, IpEntry>;
