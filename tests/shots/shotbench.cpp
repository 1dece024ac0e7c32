/*
 * Builds one bench on the first call through a function-local static initialized by a lambda; each
 * later call returns a reference to that same object, so anything a dialog changes in it is seen
 * by later shots.
 */
#include "shotbench.h"

SwitchConfig &shotBench()
{
    static SwitchConfig bench = [] {
        SwitchConfig c;
        c.ip = QStringLiteral("192.168.1.120");
        c.pc.insert(QStringLiteral("192.168.1.2"), IpEntry());
        c.pc.insert(QStringLiteral("192.168.1.3"), IpEntry());
        DutConfig &d = c.duts[0];
        d.veth.insert(QStringLiteral("192.168.10.2"), IpEntry());
        // The braced entries fill IpEntry's first three fields in order, while IpEntry() keeps its
        // defaults.
        d.veth.insert(QStringLiteral("192.168.10.3"), IpEntry{100, 0, 24});
        d.eth.insert(QStringLiteral("192.168.20.2"), IpEntry());
        d.eth.insert(QStringLiteral("192.168.20.3"), IpEntry{100, 0, 24});
        // The only /16 entries are on DUT1's eth and product sets.
        d.eth.insert(QStringLiteral("172.16.0.1"), IpEntry{0, 0, 16});
        d.product.insert(QStringLiteral("192.168.20.10"), IpEntry());
        d.product.insert(QStringLiteral("192.168.20.11"), IpEntry());
        d.product.insert(QStringLiteral("172.16.0.20"), IpEntry{0, 0, 16});
        // Each route takes one address from each of the pc, veth, eth and product sets above, in
        // that order.
        d.route.append({QStringLiteral("192.168.1.2"), QStringLiteral("192.168.10.2"), QStringLiteral("192.168.20.2"),
                        QStringLiteral("192.168.20.10")});
        d.route.append({QStringLiteral("192.168.1.3"), QStringLiteral("192.168.10.3"), QStringLiteral("192.168.20.3"),
                        QStringLiteral("192.168.20.11")});
        d.isEnableRoute = true;
        d.ethMAC = QStringLiteral("02:1A:2B:3C:4D:01");
        d.staticArp.insert(QStringLiteral("192.168.20.10"), QStringLiteral("00:1A:2B:3C:4D:5E"));
        d.staticArp.insert(QStringLiteral("192.168.20.11"), QStringLiteral("00:1A:2B:3C:4D:5F"));
        // This MAC is written with dashes and lower case, unlike the other two.
        d.staticArp.insert(QStringLiteral("172.16.0.20"), QStringLiteral("00-1a-2b-3c-4d-60"));
        return c;
    }();
    return bench;
}
