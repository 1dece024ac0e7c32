#pragma once

#include "iplist.h"
#include "routeentry.h"

#include <QMap>
#include <QString>
#include <QVector>

// One DUT slot of a test bench.
struct DutConfig {
    QString namespaceName;  // "dut" + N
    QString vethInterface;  // "veth-dut" + N
    QString ethInterface;   // "eth" + N
    bool isEnableRoute = false;
    QString ethMAC;                  // empty: the port keeps its own MAC
    QMap<QString, QString> staticArp; // IP -> MAC inside the DUT namespace
    IpList veth;
    IpList eth;
    IpList product;
    QVector<RouteEntry> route;       // in the user's order

    // Sets the three names for slot index (0-5): N = index + 1.
    void setNamesForIndex(int index)
    {
        const QString n = QString::number(index + 1);
        namespaceName = QStringLiteral("dut") + n;
        vethInterface = QStringLiteral("veth-dut") + n;
        ethInterface = QStringLiteral("eth") + n;
    }

    bool operator==(const DutConfig &o) const
    {
        return namespaceName == o.namespaceName && vethInterface == o.vethInterface
            && ethInterface == o.ethInterface && isEnableRoute == o.isEnableRoute
            && ethMAC == o.ethMAC && staticArp == o.staticArp && veth == o.veth && eth == o.eth
            && product == o.product && route == o.route;
    }
    bool operator!=(const DutConfig &o) const { return !(*this == o); }
};
