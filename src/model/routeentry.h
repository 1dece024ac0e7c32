/*
 * One route's four addresses; readRoutes in switchconfigjson.cpp drops incomplete routes and uses
 * operator== to reject duplicates.
 */
#pragma once

#include <QString>

// One route: host -> veth -> eth -> product.
struct RouteEntry {
    QString pcIP;
    QString vethIP;
    QString ethIP;
    QString productIP;

    // A single empty field makes the whole route incomplete.
    bool isComplete() const
    {
        return !pcIP.isEmpty() && !vethIP.isEmpty() && !ethIP.isEmpty() && !productIP.isEmpty();
    }
    bool operator==(const RouteEntry &o) const
    {
        return pcIP == o.pcIP && vethIP == o.vethIP && ethIP == o.ethIP && productIP == o.productIP;
    }
    bool operator!=(const RouteEntry &o) const { return !(*this == o); }
};
