#!/bin/bash
# Runs the test board with a command that changes everything a workflow may
# change on a board (files under /etc, the root password, namespaces, links,
# /usr/local/bin, /tmp, IRQ affinities, kernel modules, a reboot) and checks
# that the machine outside looks exactly as before, while inside every change
# really happened.
#
# usage: test_testboard.sh PATH/TO/testboard.sh

set -u
board=${1:?usage: $0 PATH/TO/testboard.sh}
[ "$(id -u)" = 0 ] || { echo "skipped: the test board needs root" >&2; exit 77; }

snapshot() {
    {
        echo "== files"
        for f in /etc/shadow /etc/passwd /etc/rc.local /etc/hostname /var/log/wtmp /var/log/lastlog; do
            if [ -e "$f" ]; then sha256sum "$f"; else echo "absent $f"; fi
        done
        echo "== root password line"
        getent shadow root
        echo "== /etc/systemd/system /etc/rc.d /etc/netplan"
        find /etc/systemd/system /etc/rc.d /etc/netplan -printf '%p %y %s %T@\n' 2>/dev/null | sort
        echo "== links"
        ip -o link show | awk -F': ' '{print $2}' | sort
        echo "== ip netns"
        ip netns list
        echo "== /run/netns"
        ls -A /run/netns 2>&1
        echo "== /usr/local/bin"
        ls -A /usr/local/bin
        echo "== /usr/sbin/reboot"
        ls -l /usr/sbin/reboot 2>&1
        echo "== /root"
        ls -A /root
        echo "== probes"
        ls -d /tmp/kelvaron-trace-probe /var/tmp/kelvaron-trace-probe /tmp/kelvaron-trace-ssh \
            /etc/kelvaron-trace-ssh 2>&1
        echo "== hostname"
        hostname
        echo "== IRQ affinities"
        for f in /proc/irq/*/smp_affinity /proc/irq/*/smp_affinity_list; do
            [ -e "$f" ] && echo "$f $(cat "$f" 2>&1)"
        done
        echo "== interrupt lines"
        awk 'NR > 1 { print $1, $NF }' /proc/interrupts
        echo "== kernel modules"
        if [ -r /proc/modules ]; then cut -d' ' -f1 /proc/modules | sort; else echo "no /proc/modules"; fi
    }
}

inner='
set -e
fail() { echo "inside: $*" >&2; exit 1; }
[ -d /usr/local/bin/zentak ] || fail "/usr/local/bin/zentak is missing"
[ -z "$(ls -A /usr/local/bin/zentak)" ] || fail "/usr/local/bin/zentak is not empty"
echo "#!/bin/sh -e" > /etc/rc.local
mkdir -p /etc/systemd/system/kelvaron-probe.service.d /etc/rc.d /etc/netplan
ln -sf ../rc.local /etc/rc.d/rc.local
echo "network: {}" > /etc/netplan/01-netcfg.yaml
echo "root:changed-inside" | chpasswd
touch /usr/local/bin/zentak/network_setup.sh /usr/local/bin/kelvaron-probe
touch /tmp/kelvaron-trace-probe /var/tmp/kelvaron-trace-probe /root/kelvaron-probe
hostname kelvaron-probe
ip netns add dut1
ip netns exec board ip link add probe0 type veth peer name probe0p
ip link add probe1 type veth peer name probe1p
# Back to the documented password, so that the reboot goes through a real login.
echo "root:$BOARD_PASSWORD" | chpasswd
# Writes through sshd must land in the sandbox too: sshd keeps the mount
# table it was started with.
sshpass -p "$BOARD_PASSWORD" ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
    -o LogLevel=ERROR "root@$BOARD_IP" \
    "touch /tmp/kelvaron-trace-ssh /etc/kelvaron-trace-ssh /usr/local/bin/zentak/kelvaron-trace-ssh; [ \$(stat -c %a /tmp) = 1777 ] && reboot; shutdown -r now" ||
    fail "ssh to the board failed"
[ -e /tmp/kelvaron-trace-ssh ] && [ -e /etc/kelvaron-trace-ssh ] || fail "files written over ssh are not seen inside"
grep -q " reboot" "$BOARD_RUN/reboot.log" || fail "reboot was not recorded"
grep -q " shutdown -r now" "$BOARD_RUN/reboot.log" || fail "shutdown was not recorded"
[ -e /run/netns/dut1 ] || fail "netns dut1 missing inside"

# The interrupt files are fakes; every view of the board shares them. Nothing
# is written before the fake is confirmed.
[ "$(stat -f -c %T /proc/irq)" = tmpfs ] || fail "/proc/irq is not the fake"
grep -q "kelvaron-board  eth1-rx-0" /proc/interrupts || fail "/proc/interrupts is not the fake"
for f in /proc/irq/*/smp_affinity_list; do echo 1 >"$f"; done
for f in /proc/irq/*/smp_affinity; do echo 2 >"$f"; done
sshpass -p "$BOARD_PASSWORD" ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
    -o LogLevel=ERROR "root@$BOARD_IP" \
    "[ \$(stat -f -c %T /proc/irq) = tmpfs ] && grep -q kelvaron-board /proc/interrupts &&
     echo 3 >/proc/irq/143/smp_affinity_list && { lsmod | grep -q 8021q || modprobe 8021q; }" ||
    fail "IRQ write or modprobe over ssh failed"
[ "$(cat /proc/irq/143/smp_affinity_list)" = 3 ] || fail "the IRQ write over ssh is not seen inside"
[ "$(nsenter -t 1 -m cat /proc/irq/141/smp_affinity_list)" = 1 ] || fail "the board does not see the IRQ write"
"$BOARD_RUN/irq-reset" || fail "irq-reset failed"
[ "$(cat /proc/irq/143/smp_affinity_list)" = 0-3 ] || fail "irq-reset did not restore the start values"
grep -q " modprobe 8021q$" "$BOARD_RUN/modprobe.log" || fail "modprobe was not recorded"
lsmod | grep -q "^8021q " || fail "lsmod does not list what modprobe loaded"

# br0 keeps its address when a port with a lower one joins.
br0_mac() { ip -n board -o link show br0 | sed -n "s|.* link/ether \([0-9a-f:]*\) .*|\1|p"; }
mac=$(br0_mac)
ip -n board link add kbrprobe address 00:00:5e:00:53:01 type veth peer name kbrprobe1
ip -n board link set kbrprobe master br0 up
[ -n "$mac" ] && [ "$(br0_mac)" = "$mac" ] || fail "br0 moved from $mac to $(br0_mac)"
echo inside-ok
'

before=$(snapshot)
out=$("$board" bash -c "$inner")
rc=$?
after=$(snapshot)

status=0
if [ "$rc" = 77 ]; then
    echo "skipped: the test board is unavailable here" >&2
    exit 77
fi
if [ "$rc" != 0 ] || [ "$(printf '%s\n' "$out" | tail -n1)" != inside-ok ]; then
    echo "FAIL: the command inside the board failed (exit $rc): $out" >&2
    status=1
fi
if [ "$before" != "$after" ]; then
    echo "FAIL: the machine changed outside the board:" >&2
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2
    status=1
fi
[ "$status" = 0 ] && echo "PASS: the board left no trace"
exit "$status"
