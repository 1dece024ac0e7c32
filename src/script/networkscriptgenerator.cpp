/*
 * Builds one bash script that sets up DUT_COUNT DUTs from a SwitchConfig: a network namespace for
 * each, a veth pair joining it to the host bridge br0, its addresses and VLANs, and the NAT
 * between the PC and the product addresses. generateNetworkScript joins the sections in a fixed
 * order; each returns plain text, and later sections use devices and namespaces that earlier ones
 * create. While writing the first section it records each DUT-side veth MAC in m_vethMacTable.
 * Config values reach the script through ScriptText::fill as given, except user-given MACs, which
 * must pass isValidMac.
 */
#include "networkscriptgenerator.h"

#include "scripttext.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <map>

using ScriptText::fill;

// Appended to the interface name before hashing; changing it changes every derived veth MAC, so
// host ARP pins built from older ones would no longer match.
const char *const NetworkScriptGenerator::VETH_SALT =
    "one_constant_pepper_used_when_deriving_veth_link_addresses";

namespace {

QString num(int n)
{
    return QString::number(n);
}

// index must be below the size of config.duts; the callers pass 0 to DUT_COUNT - 1.
const DutConfig &dutAt(const SwitchConfig &config, int index)
{
    return config.duts[static_cast<std::size_t>(index)];
}

// iproute2 only takes colon-separated link addresses, while the tool accepts
// hyphens as typed on Windows; the stored value keeps its form.
QString linkAddress(const QString &mac)
{
    QString out = mac;
    out.replace(QLatin1Char('-'), QLatin1Char(':'));
    return out;
}

// The device an address of a route sits on: the VLAN sub-interface made by
// the IP section when the address carries a VLAN id in its list.
QString routeDevice(const QString &base, const QString &address, const IpList &list)
{
    const auto it = list.constFind(address);
    // No entry or VLAN 0 keeps the base name; base veth1 with VLAN 10 gives veth1.10, the same
    // name buildInterfaceAddressBlock gives the VLAN device.
    if (it == list.constEnd() || it->vlanID == 0)
        return base;
    return fill("%1.%2", {base, num(it->vlanID)});
}

} // namespace

QString NetworkScriptGenerator::generateNetworkScript(const SwitchConfig &config, bool irqBinding)
{
    // Cleared so that the table holds only this configuration's interfaces.
    m_vethMacTable.clear();
    QString s;
    s += QLatin1String("#!/bin/bash\n");
    s += QLatin1String("#\n");
    s += QLatin1String("# Dynamically generated network configuration script.\n");
    s += QLatin1String(
        "# Function: Creates network namespaces, configures interfaces, IP addresses, and routing.\n");
    s += QLatin1String("# Author: tolvar\n");
    s += QLatin1String("#\n\n");
    // set -e stops the script at the first failing command; steps that may fail on a rerun carry
    // || true or sit inside a test.
    s += QLatin1String("set -e\n\n");
    s += QLatin1String("log() {\n");
    s += QLatin1String("    echo \"[$(date +\"%H:%M:%S\")] $1\"\n");
    s += QLatin1String("}\n\n");
    // ARP flushing and the link section run commands inside the namespaces made first, and route
    // rules name the VLAN devices the IP section adds.
    s += buildNamespaceSection(config);
    s += buildArpCleanupSection(config);
    s += buildAdvancedLinkSection(config);
    s += buildIpSection(config);
    s += buildRouteSection(config);
    // With irqBinding false only a comment line is written, so the script still ends with the
    // completion log.
    if (irqBinding)
        s += buildIrqBindingSection();
    else
        s += QLatin1String("# Network optimization (IRQ binding) is disabled in settings.\n\n");
    s += QLatin1String("log \"Script execution completed successfully.\"\n");
    return s;
}

QString NetworkScriptGenerator::deriveVethMac(const QString &vethInterface, bool hostSide)
{
    // MD5 of name plus salt, so the same name gives the same MAC on every run and a regenerated
    // script agrees with earlier ARP pins.
    const QByteArray digest = QCryptographicHash::hash(
        (vethInterface + QLatin1String(VETH_SALT)).toUtf8(), QCryptographicHash::Md5);
    // The fixed first octets tell the two ends apart; 0x22 and 0xee both have the locally
    // administered bit set and the multicast bit clear.
    const unsigned first = hostSide ? 0xee : 0x22;
    const unsigned second = hostSide ? 0x62 : 0x48;
    QStringList octets;
    // Digest bytes 0a 1b c2 03 with hostSide false give 22:48:0a:1b:c2:03; arg pads each value to
    // two hex digits.
    for (unsigned v : {first, second, unsigned(quint8(digest.at(0))), unsigned(quint8(digest.at(1))),
                       unsigned(quint8(digest.at(2))), unsigned(quint8(digest.at(3)))})
        octets << QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
    return octets.join(QLatin1Char(':')).toLower();
}

bool NetworkScriptGenerator::isValidMac(const QString &mac)
{
    // Anchored at both ends of the text: a plain '$' would also accept a
    // trailing line feed, which must never reach a script.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})")));
    // Either separator is accepted and they may be mixed: aa-bb:cc-dd:ee-ff matches.
    return pattern.match(mac).hasMatch();
}

QString NetworkScriptGenerator::buildNamespaceSection(const SwitchConfig &config)
{
    QString s;
    s += QLatin1String("# ============= 1. Namespace Initialization =============\n\n");
    s += QLatin1String("log \"Starting DUT initialization...\"\n");
    s += QLatin1String("log \"Cleaning up existing network configurations...\"\n");

    // First pass removes what an earlier run left: it moves ethInterface out of the DUT namespace,
    // deletes the namespace and deletes veth-host n.
    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = dutAt(config, i);
        const QString n = num(i + 1);
        s += fill("\n# Clean up configuration for DUT %1\n", {n});
        s += fill("if ip netns list | grep -q \"%1\"; then\n", {d.namespaceName});
        s += fill("    if ip netns exec %1 ip link show %2 &>/dev/null; then\n",
                  {d.namespaceName, d.ethInterface});
        // netns 1 names the namespace of process 1, the host's own.
        s += fill("        ip netns exec %1 ip link set %2 netns 1 2>/dev/null || true\n",
                  {d.namespaceName, d.ethInterface});
        s += QLatin1String("    fi\n");
        s += fill("    ip netns del %1 2>/dev/null || true\n", {d.namespaceName});
        s += QLatin1String("fi\n");
        // Deleting one end of a veth pair removes its peer as well, so both ends are recreated
        // below.
        s += fill("if ip link show veth-host%1 &>/dev/null; then\n", {n});
        s += fill("    ip link del veth-host%1 &>/dev/null || true\n", {n});
        s += QLatin1String("fi\n");
    }

    s += QLatin1String("\nlog \"Checking and creating bridge br0...\"\n");
    // The bridge survives reruns; it is only created when missing.
    s += QLatin1String("if ! ip link show br0 &>/dev/null; then\n");
    s += QLatin1String("    ip link add name br0 type bridge\n");
    s += QLatin1String("fi\n");
    s += QLatin1String("ip link set dev br0 up\n\n");
    s += QLatin1String("log \"Creating veth pairs and connecting to the bridge...\"\n");

    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = dutAt(config, i);
        const QString n = num(i + 1);
        const QString dutMac = deriveVethMac(d.vethInterface, false);
        const QString hostMac = deriveVethMac(d.vethInterface, true);
        // Only the DUT-side MAC, keyed by its interface name, goes into the table.
        m_vethMacTable.insert(d.vethInterface, dutMac);
        s += fill("\n# Create veth pair for DUT %1\n", {n});
        s += fill("ip link add %1 type veth peer name veth-host%2\n", {d.vethInterface, n});
        // Addresses are set while both ends are still in the host namespace; the DUT end keeps its
        // MAC when moved below.
        s += fill("ip link set %1 address %2\n", {d.vethInterface, dutMac});
        s += fill("ip link set veth-host%1 address %2\n", {n, hostMac});
        s += fill("ip link set veth-host%1 master br0\n", {n});
        s += fill("ip link set veth-host%1 up\n", {n});
    }

    s += QLatin1String("\nlog \"Creating network namespaces and moving interfaces...\"\n");

    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = dutAt(config, i);
        s += fill("\n# Configure DUT %1 (Namespace: %2)\n", {num(i + 1), d.namespaceName});
        s += fill("ip netns add %1\n", {d.namespaceName});
        s += fill("ip link set %1 netns %2\n", {d.vethInterface, d.namespaceName});
        // A missing physical interface only logs a warning, so the script goes on without it.
        s += fill("if ip link show %1 &>/dev/null; then\n", {d.ethInterface});
        s += fill("    ip link set %1 netns %2 || true\n", {d.ethInterface, d.namespaceName});
        s += fill("    log \"Moved physical interface %1 to namespace %2\"\n",
                  {d.ethInterface, d.namespaceName});
        s += QLatin1String("else\n");
        s += fill("    log \"WARNING: Physical interface %1 not found, skipping move operation\"\n",
                  {d.ethInterface});
        s += QLatin1String("fi\n");
    }

    s += QLatin1String("\nlog \"DUT initialization completed.\"\n");
    s += QLatin1String("log \"Current namespace list:\"\n");
    s += QLatin1String("ip netns list\n\n");
    return s;
}

QString NetworkScriptGenerator::buildArpCleanupSection(const SwitchConfig &config)
{
    QString s;
    s += QLatin1String("# ============= 2. ARP Cache Cleanup =============\n\n");
    s += QLatin1String("log \"Starting ARP cache cleanup...\"\n");
    s += QLatin1String("log \"Clearing host ARP cache...\"\n");
    s += QLatin1String("ip neigh flush all\n");
    // Namespace flushes come after the host's and need the namespaces the first section made.
    s += QLatin1String("sync && sleep 0.5\n\n");
    for (int i = 0; i < DUT_COUNT; ++i) {
        const QString &ns = dutAt(config, i).namespaceName;
        s += fill("log \"Clearing ARP cache in namespace %1...\"\n", {ns});
        s += fill("ip netns exec %1 ip neigh flush all\n", {ns});
        s += fill("ip netns exec %1 sync && sleep 0.2\n", {ns});
    }
    s += QLatin1String("\nlog \"ARP cache cleanup completed.\"\n\n");
    return s;
}

QString NetworkScriptGenerator::buildAdvancedLinkSection(const SwitchConfig &config)
{
    QString s;
    s += QLatin1String("# ============= 3. Advanced Link-Layer Configuration =============\n\n");
    s += QLatin1String("log \"Starting advanced link-layer configuration...\"\n");
    bool anyBlock = false;
    for (int i = 0; i < DUT_COUNT; ++i) {
        const DutConfig &d = dutAt(config, i);
        // A DUT with neither a MAC nor static ARP gets no block; when no DUT has either, a single
        // log line says so.
        if (d.ethMAC.isEmpty() && d.staticArp.isEmpty())
            continue;
        const QString &ns = d.namespaceName;
        const QString &dev = d.ethInterface;
        s += fill("\n# --- Advanced config for DUT %1 (Namespace: %2, Interface: %3) ---\n",
                  {num(i + 1), ns, dev});
        anyBlock = true;
        // An invalid ethMAC is skipped without a message. The link is left down; buildDutIpBlock
        // sets it up again.
        if (!d.ethMAC.isEmpty() && isValidMac(d.ethMAC)) {
            const QString mac = linkAddress(d.ethMAC);
            s += fill("log \"Setting custom MAC address for %1 to %2...\"\n", {dev, mac});
            s += fill("ip netns exec %1 ip link set dev %2 down\n", {ns, dev});
            s += fill("ip netns exec %1 ip link set dev %2 address %3\n", {ns, dev, mac});
        }
        if (!d.staticArp.isEmpty()) {
            s += fill("log \"Adding static ARP entries for %1...\"\n", {dev});
            for (auto it = d.staticArp.constBegin(); it != d.staticArp.constEnd(); ++it) {
                // Entries with an empty IP or an invalid MAC are dropped; the rest become
                // permanent neighbours on the physical interface.
                if (it.key().isEmpty() || !isValidMac(it.value()))
                    continue;
                s += fill("ip netns exec %1 ip neigh add %2 lladdr %3 dev %4 nud permanent\n",
                          {ns, it.key(), linkAddress(it.value()), dev});
            }
        }
    }
    if (!anyBlock)
        s += QLatin1String("log \"No advanced link-layer configurations found.\"\n");
    s += QLatin1String("\nlog \"Advanced link-layer configuration completed.\"\n\n");
    return s;
}

QString NetworkScriptGenerator::buildIpSection(const SwitchConfig &config)
{
    QString s;
    s += QLatin1String("# ============= 4. IP Address Configuration =============\n\n");
    s += QLatin1String("log \"Starting IP address configuration...\"\n");
    s += QLatin1String("log \"Checking and loading 802.1q kernel module for VLAN support...\"\n");
    // Loads 8021q only when lsmod does not list it; the || keeps a failed load from stopping the
    // script under set -e.
    s += QLatin1String("if ! lsmod | grep -q 8021q; then\n");
    s += QLatin1String(
        "    modprobe 8021q || log \"WARNING: Failed to load 802.1q module, VLANs may not work.\"\n");
    s += QLatin1String("fi\n\n");
    for (int i = 0; i < DUT_COUNT; ++i)
        s += buildDutIpBlock(dutAt(config, i), i + 1);
    s += QLatin1String("log \"IP address configuration completed.\"\n\n");
    return s;
}

QString NetworkScriptGenerator::buildDutIpBlock(const DutConfig &dut, int n)
{
    const QString &ns = dut.namespaceName;
    QString s;
    s += fill("\n# --- Configuring IPs for DUT %1 (Namespace: %2) ---\n", {num(n), ns});
    s += fill("log \"Configuring virtual interface %1...\"\n", {dut.vethInterface});
    s += fill("ip netns exec %1 ip link set %2 up\n", {ns, dut.vethInterface});
    // The veth end always exists in the namespace, so its addresses are added unconditionally; the
    // physical interface's block sits inside the existence test.
    s += buildInterfaceAddressBlock(ns, dut.vethInterface, dut.veth);
    s += fill("log \"Checking and configuring physical interface %1...\"\n", {dut.ethInterface});
    s += fill("if ip netns exec %1 ip link show %2 &>/dev/null; then\n", {ns, dut.ethInterface});
    s += fill("    ip netns exec %1 ip link set %2 up\n", {ns, dut.ethInterface});
    s += buildInterfaceAddressBlock(ns, dut.ethInterface, dut.eth);
    s += QLatin1String("else\n");
    s += fill("    log \"WARNING: Physical interface %1 not found in namespace %2, skipping its IP "
              "configuration.\"\n",
              {dut.ethInterface, ns});
    s += QLatin1String("fi\n");
    return s;
}

QString NetworkScriptGenerator::buildInterfaceAddressBlock(const QString &ns, const QString &base,
                                                           const IpList &list)
{
    // An empty list adds nothing, not even the blank line.
    if (list.isEmpty())
        return QString();
    // std::map keeps the VLAN groups in ascending id order; each group keeps
    // the list's own address order.
    std::map<quint16, QVector<IpList::const_iterator>> groups;
    for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        groups[it->vlanID].append(it);

    QString s;
    for (const auto &group : groups) {
        const quint16 vlan = group.first;
        const QString dev = vlan == 0 ? base : fill("%1.%2", {base, num(vlan)});
        if (vlan != 0) {
            s += fill("\n# Configure VLAN %1 on %2 (interface: %3)\n", {num(vlan), base, dev});
            // The VLAN device is deleted before being added, so a rerun's add does not fail on an
            // existing device.
            s += fill("ip netns exec %1 ip link del %2 2>/dev/null || true\n", {ns, dev});
            s += fill("ip netns exec %1 ip link add link %2 name %3 type vlan id %4\n",
                      {ns, base, dev, num(vlan)});
            s += fill("ip netns exec %1 ip link set %2 up\n", {ns, dev});
        }
        for (const auto &entry : group.second)
            s += fill("ip netns exec %1 ip addr add %2/%3 dev %4\n",
                      {ns, entry.key(), num(entry->subnetSize), dev});
    }
    s += QLatin1String("\n");
    return s;
}

QString NetworkScriptGenerator::buildRouteSection(const SwitchConfig &config)
{
    QString s;
    s += QLatin1String("# ============= 5. Routing and NAT Configuration =============\n\n");
    s += QLatin1String("log \"Starting routing and NAT configuration...\"\n");
    for (int i = 0; i < DUT_COUNT; ++i)
        s += buildDutRouteBlock(dutAt(config, i), i + 1);
    s += QLatin1String("log \"Routing and NAT configuration completed.\"\n\n");
    return s;
}

QString NetworkScriptGenerator::buildDutRouteBlock(const DutConfig &dut, int n)
{
    const QString &ns = dut.namespaceName;
    QString s;
    s += fill("\n# --- Configuring routes for DUT %1 (Namespace: %2) ---\n", {num(n), ns});
    // A disabled or empty route list still writes the header and a log line, but touches no
    // forwarding or nftables state.
    if (!dut.isEnableRoute || dut.route.isEmpty()) {
        s += fill("log \"Routing for DUT %1 is disabled or has no rules, skipping.\"\n", {num(n)});
        return s;
    }
    s += QLatin1String("log \"Enabling IP forwarding and ARP proxy...\"\n");
    // Forwarding lets the namespace pass traffic between its two interfaces; proxy ARP makes it
    // answer ARP for addresses it routes elsewhere.
    s += fill("ip netns exec %1 sysctl -w net.ipv4.ip_forward=1\n", {ns});
    s += fill("ip netns exec %1 sysctl -w net.ipv4.conf.all.proxy_arp=1\n\n", {ns});
    s += QLatin1String("log \"Configuring nftables for NAT and Mangle...\"\n");
    // The whole ruleset is flushed, but only inside this DUT's namespace, so each run rebuilds it
    // from empty.
    s += fill("ip netns exec %1 nft flush ruleset 2>/dev/null || true\n", {ns});
    s += fill("ip netns exec %1 nft add table ip nat\n", {ns});
    s += fill("ip netns exec %1 nft 'add chain ip nat prerouting { type nat hook prerouting priority "
              "-100; }'\n",
              {ns});
    s += fill("ip netns exec %1 nft 'add chain ip nat postrouting { type nat hook postrouting "
              "priority 100; }'\n",
              {ns});
    s += fill("ip netns exec %1 nft add table ip mangle\n", {ns});
    // At priority -150 the mangle chain runs before the nat chain at -100 on the same hook.
    s += fill("ip netns exec %1 nft 'add chain ip mangle prerouting { type filter hook prerouting "
              "priority -150; }'\n\n",
              {ns});

    int k = 0;
    for (const RouteEntry &r : dut.route) {
        // Device names include the VLAN suffix section 4 gave the address, so the rules match the
        // interface that carries it.
        const QString vethDev = routeDevice(dut.vethInterface, r.vethIP, dut.veth);
        const QString ethDev = routeDevice(dut.ethInterface, r.ethIP, dut.eth);
        s += fill("# Add route rule %1\n", {num(++k)});
        s += QLatin1String("# Set fixed TTL=64 for traffic from physical interface\n");
        // Every packet arriving on the physical side gets TTL 64 before NAT.
        s += fill("ip netns exec %1 nft add rule ip mangle prerouting iifname %2 ip ttl set %3\n\n",
                  {ns, ethDev, num(64)});
        s += QLatin1String("# DNAT rules\n");
        s += fill("log \"Adding DNAT rule: %1 -> %2\"\n", {r.ethIP, r.pcIP});
        // Trace: the product sends to ethIP, DNAT redirects it to pcIP, and leaving on vethDev it
        // is SNATed to vethIP, so the PC sees vethIP; the PC's packets to vethIP go the reverse
        // way and reach the product from ethIP.
        s += fill("ip netns exec %1 nft add rule ip nat prerouting ip daddr %2 dnat to %3\n",
                  {ns, r.ethIP, r.pcIP});
        s += fill("log \"Adding DNAT rule: %1 -> %2\"\n", {r.vethIP, r.productIP});
        s += fill("ip netns exec %1 nft add rule ip nat prerouting ip daddr %2 dnat to %3\n\n",
                  {ns, r.vethIP, r.productIP});
        s += QLatin1String("# SNAT rules\n");
        s += fill("log \"Adding SNAT rule: %1 -> %2 (out-interface %3)\"\n",
                  {r.productIP, r.pcIP, vethDev});
        // Each SNAT rewrites the source to the namespace's own address on the outgoing side, so
        // replies come back through the namespace.
        s += fill("ip netns exec %1 nft add rule ip nat postrouting oifname %2 ip saddr %3 ip daddr "
                  "%4 snat to %5\n",
                  {ns, vethDev, r.productIP, r.pcIP, r.vethIP});
        s += fill("log \"Adding SNAT rule: %1 -> %2 (out-interface %3)\"\n",
                  {r.pcIP, r.productIP, ethDev});
        s += fill("ip netns exec %1 nft add rule ip nat postrouting oifname %2 ip saddr %3 ip daddr "
                  "%4 snat to %5\n\n",
                  {ns, ethDev, r.pcIP, r.productIP, r.ethIP});
    }
    s += QLatin1String("log \"Final NAT ruleset:\"\n");
    s += fill("ip netns exec %1 nft list ruleset\n", {ns});
    return s;
}

QString NetworkScriptGenerator::buildIrqBindingSection()
{
    // For each i from 1 to 6, takes the IRQ numbers from the first column of /proc/interrupts
    // lines mentioning eth i and writes i to their smp_affinity_list; a line starting 45: for eth3
    // binds IRQ 45 to CPU 3. Failed writes are logged without stopping the script.
    return QStringLiteral(
        "# ============= 6. Network Optimization (IRQ Binding) =============\n\n"
        "log \"Starting network interface IRQ CPU binding...\"\n"
        "if [ ! -f \"/proc/interrupts\" ]; then\n"
        "    log \"ERROR: /proc/interrupts not found, skipping IRQ binding.\"\n"
        "    return 1\n"
        "fi\n\n"
        "log \"Binding network interfaces eth1-eth6 to CPUs 1-6...\"\n"
        "for i in {1..6}; do\n"
        "    log \"Processing eth${i}...\"\n"
        "    irqs=$(grep -E \"eth${i}\" /proc/interrupts | awk '{print $1}' | tr -d :)\n"
        "    if [ -z \"$irqs\" ]; then\n"
        "        log \"WARNING: No IRQs found for eth${i}, skipping.\"\n"
        "        continue\n"
        "    fi\n"
        "    for irq in $irqs; do\n"
        "        if [ -d \"/proc/irq/$irq\" ]; then\n"
        "            echo $i > /proc/irq/$irq/smp_affinity_list 2>/dev/null && log \"SUCCESS: IRQ $irq "
        "(eth${i}) bound to CPU${i}\" || log \"ERROR: Failed to bind IRQ $irq.\"\n"
        "        fi\n"
        "    done\n"
        "done\n\n"
        "log \"IRQ binding completed.\"\n\n");
}
