#!/bin/bash
#
# Dynamically generated network configuration script.
# Function: Creates network namespaces, configures interfaces, IP addresses, and routing.
# Author: tolvar
#

set -e

log() {
    echo "[$(date +"%H:%M:%S")] $1"
}

# ============= 1. Namespace Initialization =============

log "Starting DUT initialization..."
log "Cleaning up existing network configurations..."

# Clean up configuration for DUT 1
if ip netns list | grep -q "dut1"; then
    if ip netns exec dut1 ip link show eth1 &>/dev/null; then
        ip netns exec dut1 ip link set eth1 netns 1 2>/dev/null || true
    fi
    ip netns del dut1 2>/dev/null || true
fi
if ip link show veth-host1 &>/dev/null; then
    ip link del veth-host1 &>/dev/null || true
fi

# Clean up configuration for DUT 2
if ip netns list | grep -q "dut2"; then
    if ip netns exec dut2 ip link show eth2 &>/dev/null; then
        ip netns exec dut2 ip link set eth2 netns 1 2>/dev/null || true
    fi
    ip netns del dut2 2>/dev/null || true
fi
if ip link show veth-host2 &>/dev/null; then
    ip link del veth-host2 &>/dev/null || true
fi

# Clean up configuration for DUT 3
if ip netns list | grep -q "dut3"; then
    if ip netns exec dut3 ip link show eth3 &>/dev/null; then
        ip netns exec dut3 ip link set eth3 netns 1 2>/dev/null || true
    fi
    ip netns del dut3 2>/dev/null || true
fi
if ip link show veth-host3 &>/dev/null; then
    ip link del veth-host3 &>/dev/null || true
fi

# Clean up configuration for DUT 4
if ip netns list | grep -q "dut4"; then
    if ip netns exec dut4 ip link show eth4 &>/dev/null; then
        ip netns exec dut4 ip link set eth4 netns 1 2>/dev/null || true
    fi
    ip netns del dut4 2>/dev/null || true
fi
if ip link show veth-host4 &>/dev/null; then
    ip link del veth-host4 &>/dev/null || true
fi

# Clean up configuration for DUT 5
if ip netns list | grep -q "dut5"; then
    if ip netns exec dut5 ip link show eth5 &>/dev/null; then
        ip netns exec dut5 ip link set eth5 netns 1 2>/dev/null || true
    fi
    ip netns del dut5 2>/dev/null || true
fi
if ip link show veth-host5 &>/dev/null; then
    ip link del veth-host5 &>/dev/null || true
fi

# Clean up configuration for DUT 6
if ip netns list | grep -q "dut6"; then
    if ip netns exec dut6 ip link show eth6 &>/dev/null; then
        ip netns exec dut6 ip link set eth6 netns 1 2>/dev/null || true
    fi
    ip netns del dut6 2>/dev/null || true
fi
if ip link show veth-host6 &>/dev/null; then
    ip link del veth-host6 &>/dev/null || true
fi

log "Checking and creating bridge br0..."
if ! ip link show br0 &>/dev/null; then
    ip link add name br0 type bridge
fi
ip link set dev br0 up

log "Creating veth pairs and connecting to the bridge..."

# Create veth pair for DUT 1
ip link add veth-dut1 type veth peer name veth-host1
ip link set veth-dut1 address 22:48:b9:50:84:ad
ip link set veth-host1 address ee:62:b9:50:84:ad
ip link set veth-host1 master br0
ip link set veth-host1 up

# Create veth pair for DUT 2
ip link add veth-dut2 type veth peer name veth-host2
ip link set veth-dut2 address 22:48:b3:04:4a:da
ip link set veth-host2 address ee:62:b3:04:4a:da
ip link set veth-host2 master br0
ip link set veth-host2 up

# Create veth pair for DUT 3
ip link add veth-dut3 type veth peer name veth-host3
ip link set veth-dut3 address 22:48:2c:01:66:cc
ip link set veth-host3 address ee:62:2c:01:66:cc
ip link set veth-host3 master br0
ip link set veth-host3 up

# Create veth pair for DUT 4
ip link add veth-dut4 type veth peer name veth-host4
ip link set veth-dut4 address 22:48:e1:52:e3:5d
ip link set veth-host4 address ee:62:e1:52:e3:5d
ip link set veth-host4 master br0
ip link set veth-host4 up

# Create veth pair for DUT 5
ip link add veth-dut5 type veth peer name veth-host5
ip link set veth-dut5 address 22:48:ac:9c:7a:a3
ip link set veth-host5 address ee:62:ac:9c:7a:a3
ip link set veth-host5 master br0
ip link set veth-host5 up

# Create veth pair for DUT 6
ip link add veth-dut6 type veth peer name veth-host6
ip link set veth-dut6 address 22:48:d3:2f:6e:14
ip link set veth-host6 address ee:62:d3:2f:6e:14
ip link set veth-host6 master br0
ip link set veth-host6 up

log "Creating network namespaces and moving interfaces..."

# Configure DUT 1 (Namespace: dut1)
ip netns add dut1
ip link set veth-dut1 netns dut1
if ip link show eth1 &>/dev/null; then
    ip link set eth1 netns dut1 || true
    log "Moved physical interface eth1 to namespace dut1"
else
    log "WARNING: Physical interface eth1 not found, skipping move operation"
fi

# Configure DUT 2 (Namespace: dut2)
ip netns add dut2
ip link set veth-dut2 netns dut2
if ip link show eth2 &>/dev/null; then
    ip link set eth2 netns dut2 || true
    log "Moved physical interface eth2 to namespace dut2"
else
    log "WARNING: Physical interface eth2 not found, skipping move operation"
fi

# Configure DUT 3 (Namespace: dut3)
ip netns add dut3
ip link set veth-dut3 netns dut3
if ip link show eth3 &>/dev/null; then
    ip link set eth3 netns dut3 || true
    log "Moved physical interface eth3 to namespace dut3"
else
    log "WARNING: Physical interface eth3 not found, skipping move operation"
fi

# Configure DUT 4 (Namespace: dut4)
ip netns add dut4
ip link set veth-dut4 netns dut4
if ip link show eth4 &>/dev/null; then
    ip link set eth4 netns dut4 || true
    log "Moved physical interface eth4 to namespace dut4"
else
    log "WARNING: Physical interface eth4 not found, skipping move operation"
fi

# Configure DUT 5 (Namespace: dut5)
ip netns add dut5
ip link set veth-dut5 netns dut5
if ip link show eth5 &>/dev/null; then
    ip link set eth5 netns dut5 || true
    log "Moved physical interface eth5 to namespace dut5"
else
    log "WARNING: Physical interface eth5 not found, skipping move operation"
fi

# Configure DUT 6 (Namespace: dut6)
ip netns add dut6
ip link set veth-dut6 netns dut6
if ip link show eth6 &>/dev/null; then
    ip link set eth6 netns dut6 || true
    log "Moved physical interface eth6 to namespace dut6"
else
    log "WARNING: Physical interface eth6 not found, skipping move operation"
fi

log "DUT initialization completed."
log "Current namespace list:"
ip netns list

# ============= 2. ARP Cache Cleanup =============

log "Starting ARP cache cleanup..."
log "Clearing host ARP cache..."
ip neigh flush all
sync && sleep 0.5

log "Clearing ARP cache in namespace dut1..."
ip netns exec dut1 ip neigh flush all
ip netns exec dut1 sync && sleep 0.2
log "Clearing ARP cache in namespace dut2..."
ip netns exec dut2 ip neigh flush all
ip netns exec dut2 sync && sleep 0.2
log "Clearing ARP cache in namespace dut3..."
ip netns exec dut3 ip neigh flush all
ip netns exec dut3 sync && sleep 0.2
log "Clearing ARP cache in namespace dut4..."
ip netns exec dut4 ip neigh flush all
ip netns exec dut4 sync && sleep 0.2
log "Clearing ARP cache in namespace dut5..."
ip netns exec dut5 ip neigh flush all
ip netns exec dut5 sync && sleep 0.2
log "Clearing ARP cache in namespace dut6..."
ip netns exec dut6 ip neigh flush all
ip netns exec dut6 sync && sleep 0.2

log "ARP cache cleanup completed."

# ============= 3. Advanced Link-Layer Configuration =============

log "Starting advanced link-layer configuration..."

# --- Advanced config for DUT 2 (Namespace: dut2, Interface: eth2) ---
log "Setting custom MAC address for eth2 to AA:BB:CC:DD:EE:02..."
ip netns exec dut2 ip link set dev eth2 down
ip netns exec dut2 ip link set dev eth2 address AA:BB:CC:DD:EE:02
log "Adding static ARP entries for eth2..."
ip netns exec dut2 ip neigh add 192.168.21.10 lladdr 02:00:00:00:21:10 dev eth2 nud permanent
ip netns exec dut2 ip neigh add 192.168.21.9 lladdr 02:00:00:00:21:09 dev eth2 nud permanent

log "Advanced link-layer configuration completed."

# ============= 4. IP Address Configuration =============

log "Starting IP address configuration..."
log "Checking and loading 802.1q kernel module for VLAN support..."
if ! lsmod | grep -q 8021q; then
    modprobe 8021q || log "WARNING: Failed to load 802.1q module, VLANs may not work."
fi


# --- Configuring IPs for DUT 1 (Namespace: dut1) ---
log "Configuring virtual interface veth-dut1..."
ip netns exec dut1 ip link set veth-dut1 up
ip netns exec dut1 ip addr add 192.168.10.1/24 dev veth-dut1

log "Checking and configuring physical interface eth1..."
if ip netns exec dut1 ip link show eth1 &>/dev/null; then
    ip netns exec dut1 ip link set eth1 up
ip netns exec dut1 ip addr add 192.168.20.1/24 dev eth1

else
    log "WARNING: Physical interface eth1 not found in namespace dut1, skipping its IP configuration."
fi

# --- Configuring IPs for DUT 2 (Namespace: dut2) ---
log "Configuring virtual interface veth-dut2..."
ip netns exec dut2 ip link set veth-dut2 up
ip netns exec dut2 ip addr add 192.168.10.2/24 dev veth-dut2

log "Checking and configuring physical interface eth2..."
if ip netns exec dut2 ip link show eth2 &>/dev/null; then
    ip netns exec dut2 ip link set eth2 up
ip netns exec dut2 ip addr add 192.168.21.1/16 dev eth2

else
    log "WARNING: Physical interface eth2 not found in namespace dut2, skipping its IP configuration."
fi

# --- Configuring IPs for DUT 3 (Namespace: dut3) ---
log "Configuring virtual interface veth-dut3..."
ip netns exec dut3 ip link set veth-dut3 up
ip netns exec dut3 ip addr add 192.168.10.3/24 dev veth-dut3

# Configure VLAN 7 on veth-dut3 (interface: veth-dut3.7)
ip netns exec dut3 ip link del veth-dut3.7 2>/dev/null || true
ip netns exec dut3 ip link add link veth-dut3 name veth-dut3.7 type vlan id 7
ip netns exec dut3 ip link set veth-dut3.7 up
ip netns exec dut3 ip addr add 192.168.13.3/24 dev veth-dut3.7

log "Checking and configuring physical interface eth3..."
if ip netns exec dut3 ip link show eth3 &>/dev/null; then
    ip netns exec dut3 ip link set eth3 up
ip netns exec dut3 ip addr add 192.168.33.1/24 dev eth3

# Configure VLAN 100 on eth3 (interface: eth3.100)
ip netns exec dut3 ip link del eth3.100 2>/dev/null || true
ip netns exec dut3 ip link add link eth3 name eth3.100 type vlan id 100
ip netns exec dut3 ip link set eth3.100 up
ip netns exec dut3 ip addr add 192.168.23.1/24 dev eth3.100
ip netns exec dut3 ip addr add 192.168.23.2/24 dev eth3.100

else
    log "WARNING: Physical interface eth3 not found in namespace dut3, skipping its IP configuration."
fi

# --- Configuring IPs for DUT 4 (Namespace: dut4) ---
log "Configuring virtual interface veth-dut4..."
ip netns exec dut4 ip link set veth-dut4 up
ip netns exec dut4 ip addr add 192.168.10.4/24 dev veth-dut4

log "Checking and configuring physical interface eth4..."
if ip netns exec dut4 ip link show eth4 &>/dev/null; then
    ip netns exec dut4 ip link set eth4 up
ip netns exec dut4 ip addr add 192.168.24.1/24 dev eth4

else
    log "WARNING: Physical interface eth4 not found in namespace dut4, skipping its IP configuration."
fi

# --- Configuring IPs for DUT 5 (Namespace: dut5) ---
log "Configuring virtual interface veth-dut5..."
ip netns exec dut5 ip link set veth-dut5 up
log "Checking and configuring physical interface eth5..."
if ip netns exec dut5 ip link show eth5 &>/dev/null; then
    ip netns exec dut5 ip link set eth5 up
else
    log "WARNING: Physical interface eth5 not found in namespace dut5, skipping its IP configuration."
fi

# --- Configuring IPs for DUT 6 (Namespace: dut6) ---
log "Configuring virtual interface veth-dut6..."
ip netns exec dut6 ip link set veth-dut6 up
log "Checking and configuring physical interface eth6..."
if ip netns exec dut6 ip link show eth6 &>/dev/null; then
    ip netns exec dut6 ip link set eth6 up
else
    log "WARNING: Physical interface eth6 not found in namespace dut6, skipping its IP configuration."
fi
log "IP address configuration completed."

# ============= 5. Routing and NAT Configuration =============

log "Starting routing and NAT configuration..."

# --- Configuring routes for DUT 1 (Namespace: dut1) ---
log "Enabling IP forwarding and ARP proxy..."
ip netns exec dut1 sysctl -w net.ipv4.ip_forward=1
ip netns exec dut1 sysctl -w net.ipv4.conf.all.proxy_arp=1

log "Configuring nftables for NAT and Mangle..."
ip netns exec dut1 nft flush ruleset 2>/dev/null || true
ip netns exec dut1 nft add table ip nat
ip netns exec dut1 nft 'add chain ip nat prerouting { type nat hook prerouting priority -100; }'
ip netns exec dut1 nft 'add chain ip nat postrouting { type nat hook postrouting priority 100; }'
ip netns exec dut1 nft add table ip mangle
ip netns exec dut1 nft 'add chain ip mangle prerouting { type filter hook prerouting priority -150; }'

# Add route rule 1
# Set fixed TTL=64 for traffic from physical interface
ip netns exec dut1 nft add rule ip mangle prerouting iifname eth1 ip ttl set 64

# DNAT rules
log "Adding DNAT rule: 192.168.20.1 -> 192.168.1.10"
ip netns exec dut1 nft add rule ip nat prerouting ip daddr 192.168.20.1 dnat to 192.168.1.10
log "Adding DNAT rule: 192.168.10.1 -> 192.168.68.2"
ip netns exec dut1 nft add rule ip nat prerouting ip daddr 192.168.10.1 dnat to 192.168.68.2

# SNAT rules
log "Adding SNAT rule: 192.168.68.2 -> 192.168.1.10 (out-interface veth-dut1)"
ip netns exec dut1 nft add rule ip nat postrouting oifname veth-dut1 ip saddr 192.168.68.2 ip daddr 192.168.1.10 snat to 192.168.10.1
log "Adding SNAT rule: 192.168.1.10 -> 192.168.68.2 (out-interface eth1)"
ip netns exec dut1 nft add rule ip nat postrouting oifname eth1 ip saddr 192.168.1.10 ip daddr 192.168.68.2 snat to 192.168.20.1

log "Final NAT ruleset:"
ip netns exec dut1 nft list ruleset

# --- Configuring routes for DUT 2 (Namespace: dut2) ---
log "Routing for DUT 2 is disabled or has no rules, skipping."

# --- Configuring routes for DUT 3 (Namespace: dut3) ---
log "Enabling IP forwarding and ARP proxy..."
ip netns exec dut3 sysctl -w net.ipv4.ip_forward=1
ip netns exec dut3 sysctl -w net.ipv4.conf.all.proxy_arp=1

log "Configuring nftables for NAT and Mangle..."
ip netns exec dut3 nft flush ruleset 2>/dev/null || true
ip netns exec dut3 nft add table ip nat
ip netns exec dut3 nft 'add chain ip nat prerouting { type nat hook prerouting priority -100; }'
ip netns exec dut3 nft 'add chain ip nat postrouting { type nat hook postrouting priority 100; }'
ip netns exec dut3 nft add table ip mangle
ip netns exec dut3 nft 'add chain ip mangle prerouting { type filter hook prerouting priority -150; }'

# Add route rule 1
# Set fixed TTL=64 for traffic from physical interface
ip netns exec dut3 nft add rule ip mangle prerouting iifname eth3.100 ip ttl set 64

# DNAT rules
log "Adding DNAT rule: 192.168.23.1 -> 192.168.1.10"
ip netns exec dut3 nft add rule ip nat prerouting ip daddr 192.168.23.1 dnat to 192.168.1.10
log "Adding DNAT rule: 192.168.13.3 -> 192.168.68.3"
ip netns exec dut3 nft add rule ip nat prerouting ip daddr 192.168.13.3 dnat to 192.168.68.3

# SNAT rules
log "Adding SNAT rule: 192.168.68.3 -> 192.168.1.10 (out-interface veth-dut3.7)"
ip netns exec dut3 nft add rule ip nat postrouting oifname veth-dut3.7 ip saddr 192.168.68.3 ip daddr 192.168.1.10 snat to 192.168.13.3
log "Adding SNAT rule: 192.168.1.10 -> 192.168.68.3 (out-interface eth3.100)"
ip netns exec dut3 nft add rule ip nat postrouting oifname eth3.100 ip saddr 192.168.1.10 ip daddr 192.168.68.3 snat to 192.168.23.1

# Add route rule 2
# Set fixed TTL=64 for traffic from physical interface
ip netns exec dut3 nft add rule ip mangle prerouting iifname eth3 ip ttl set 64

# DNAT rules
log "Adding DNAT rule: 192.168.33.1 -> 192.168.1.11"
ip netns exec dut3 nft add rule ip nat prerouting ip daddr 192.168.33.1 dnat to 192.168.1.11
log "Adding DNAT rule: 192.168.10.3 -> 192.168.68.4"
ip netns exec dut3 nft add rule ip nat prerouting ip daddr 192.168.10.3 dnat to 192.168.68.4

# SNAT rules
log "Adding SNAT rule: 192.168.68.4 -> 192.168.1.11 (out-interface veth-dut3)"
ip netns exec dut3 nft add rule ip nat postrouting oifname veth-dut3 ip saddr 192.168.68.4 ip daddr 192.168.1.11 snat to 192.168.10.3
log "Adding SNAT rule: 192.168.1.11 -> 192.168.68.4 (out-interface eth3)"
ip netns exec dut3 nft add rule ip nat postrouting oifname eth3 ip saddr 192.168.1.11 ip daddr 192.168.68.4 snat to 192.168.33.1

log "Final NAT ruleset:"
ip netns exec dut3 nft list ruleset

# --- Configuring routes for DUT 4 (Namespace: dut4) ---
log "Routing for DUT 4 is disabled or has no rules, skipping."

# --- Configuring routes for DUT 5 (Namespace: dut5) ---
log "Routing for DUT 5 is disabled or has no rules, skipping."

# --- Configuring routes for DUT 6 (Namespace: dut6) ---
log "Routing for DUT 6 is disabled or has no rules, skipping."
log "Routing and NAT configuration completed."

# ============= 6. Network Optimization (IRQ Binding) =============

log "Starting network interface IRQ CPU binding..."
if [ ! -f "/proc/interrupts" ]; then
    log "ERROR: /proc/interrupts not found, skipping IRQ binding."
    return 1
fi

log "Binding network interfaces eth1-eth6 to CPUs 1-6..."
for i in {1..6}; do
    log "Processing eth${i}..."
    irqs=$(grep -E "eth${i}" /proc/interrupts | awk '{print $1}' | tr -d :)
    if [ -z "$irqs" ]; then
        log "WARNING: No IRQs found for eth${i}, skipping."
        continue
    fi
    for irq in $irqs; do
        if [ -d "/proc/irq/$irq" ]; then
            echo $i > /proc/irq/$irq/smp_affinity_list 2>/dev/null && log "SUCCESS: IRQ $irq (eth${i}) bound to CPU${i}" || log "ERROR: Failed to bind IRQ $irq."
        fi
    done
done

log "IRQ binding completed."

log "Script execution completed successfully."
