#!/bin/bash
# testboard.sh COMMAND [ARGS...]
#
# Builds a private copy of a switch board inside one
# `unshare --net --mount --pid --fork` sandbox (with its own hostname and IPC
# too), runs COMMAND as root in the namespace "pc" against it and tears
# everything down when COMMAND ends.
# See README.md beside this file for what the board holds.
#
# Nothing may leak to the machine: /run, /etc, /usr/local/bin, /usr/sbin,
# /tmp, /var/tmp, /var/log and /root are overlays or tmpfs that live only in
# the sandbox's mount namespace, and every process dies with its PID
# namespace. /proc/interrupts and /proc/irq are fakes, and the kernel module
# tools load nothing: both would otherwise reach the machine's own kernel.
# Exit 77 (CTest "skipped") when the sandbox cannot be built.

set -u

SKIP=77
BOARD_IP=192.168.1.120
PC_IP=192.168.1.10
LAYERS=/run/board-layers
STATE=/run/board
# Fixed host keys: the board keeps its identity from run to run.
HOSTKEYS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/hostkeys
# The fake interrupt lines, IRQ:name. eth1 has two (a NIC with separate
# receive and send queues), eth2 none, eth3..eth6 one each, and one line
# belongs to another device; each starts with every CPU allowed.
FAKE_IRQS="141:eth1-rx-0 142:eth1-tx-0 143:eth3 144:eth4 145:eth5 146:eth6 199:virtio0-input"
FAKE_IRQ_MASK=f
FAKE_IRQ_LIST=0-3

skip() {
    echo "testboard: skipped: $*" >&2
    exit "$SKIP"
}

# ---------------------------------------------------------------- inside --

# The mounts below are private to the sandbox; the upper layers live in the
# sandbox's own tmpfs on /run, so every change vanishes with it.
overlay_over() {
    local dir=$1 name=$2
    [ -d "$dir" ] || return 0
    mkdir -p "$LAYERS/$name/upper" "$LAYERS/$name/work" || return 1
    # The merged root takes the upper folder's mode: /tmp must stay 1777.
    chmod --reference="$dir" "$LAYERS/$name/upper" && chown --reference="$dir" "$LAYERS/$name/upper" || return 1
    mount -t overlay overlay \
        -o "lowerdir=$dir,upperdir=$LAYERS/$name/upper,workdir=$LAYERS/$name/work" "$dir"
}

# The board must never reboot the machine: every power binary that exists
# becomes a script that only records the call.
install_reboot_standin() {
    local b
    for b in reboot shutdown poweroff halt; do
        if [ -e "/usr/sbin/$b" ] || [ -L "/usr/sbin/$b" ]; then
            rm -f "/usr/sbin/$b" || return 1
            cat >"/usr/sbin/$b" <<EOF || return 1
#!/bin/sh
echo "\$(date '+%Y-%m-%d %H:%M:%S') $b \$*" >>"$STATE/reboot.log"
exit 0
EOF
            chmod 755 "/usr/sbin/$b" || return 1
        fi
    done
}

# /proc/irq is the machine's own even inside the sandbox: the setup script's
# IRQ section would retune the real interrupts. A tmpfs goes over it and a
# small file over /proc/interrupts. $STATE/irq-reset writes the start values
# again, and refuses to write anything unless /proc/irq is the fake.
install_fake_irq() {
    local entry
    {
        printf '%16s%11s\n' CPU0 CPU1
        for entry in $FAKE_IRQS; do
            printf '%4s: %10s %10s  kelvaron-board  %s\n' "${entry%%:*}" 7 0 "${entry#*:}"
        done
    } >"$STATE/interrupts" || return 1
    mount --bind "$STATE/interrupts" /proc/interrupts || return 1
    mount -t tmpfs -o mode=755 kelvaron-fake-irq /proc/irq || return 1
    cat >"$STATE/irq-reset" <<EOF || return 1
#!/bin/bash
set -u
[ "\$(stat -f -c %T /proc/irq)" = tmpfs ] || { echo "irq-reset: /proc/irq is not the board's fake" >&2; exit 1; }
for entry in $FAKE_IRQS; do
    irq=\${entry%%:*}
    mkdir -p "/proc/irq/\$irq" || exit 1
    echo $FAKE_IRQ_MASK >"/proc/irq/\$irq/smp_affinity" || exit 1
    echo $FAKE_IRQ_LIST >"/proc/irq/\$irq/smp_affinity_list" || exit 1
done
EOF
    chmod 755 "$STATE/irq-reset" && "$STATE/irq-reset" || return 1
    [ "$(stat -f -c %T /proc/irq)" = tmpfs ] && grep -q kelvaron-board /proc/interrupts
}

# A stand-in for a kernel module tool: nothing is ever loaded into the
# machine's kernel. modprobe and insmod succeed, as on a board that has the
# module, and remember it, so that lsmod lists it from then on (the setup
# script calls modprobe only while lsmod does not show 8021q); rmmod and
# modprobe -r forget it. Every call but lsmod's is logged to
# $STATE/modprobe.log.
write_module_standin() {
    local tool=$1 path=$2
    {
        echo '#!/bin/bash'
        echo "tool=$tool"
        echo "loaded=$STATE/modules.loaded"
        echo "log=$STATE/modprobe.log"
        cat <<'EOF'
if [ "$tool" = lsmod ]; then
    echo "Module                  Size  Used by"
    [ -r /proc/modules ] && awk '{ printf "%-19s %8s  %s\n", $1, $2, $3 }' /proc/modules
    [ -f "$loaded" ] && awk '{ printf "%-19s %8s  %s\n", $1, 0, 0 }' "$loaded"
    exit 0
fi
echo "$(date '+%Y-%m-%d %H:%M:%S') $tool $*" >>"$log"
remove=
[ "$tool" = rmmod ] && remove=1
names=()
for arg in "$@"; do
    case "$arg" in
    -r | --remove) remove=1 ;;
    -* | *=*) ;;
    *) names+=("$(basename "${arg%%.ko*}")") ;;
    esac
done
touch "$loaded"
for name in "${names[@]}"; do
    grep -vxF -- "$name" "$loaded" >"$loaded.new"
    [ -n "$remove" ] || echo "$name" >>"$loaded.new"
    mv "$loaded.new" "$loaded"
    # A load names one module; the words after it are its parameters.
    [ -n "$remove" ] || break
done
exit 0
EOF
    } >"$path" && chmod 755 "$path"
}

# Every copy of a module tool in a folder of PATH becomes the stand-in; the
# folder gets an overlay first unless it has one. Where a tool is missing, its
# stand-in goes to /usr/sbin, so the setup script finds lsmod and modprobe as
# on a real board.
install_module_standins() {
    local tool d placed overlaid=" /usr/local/bin /usr/sbin "
    for tool in modprobe insmod rmmod lsmod; do
        placed=
        for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
            # /sbin and /bin are links into /usr on merged systems.
            [ -L "$d" ] && continue
            [ -e "$d/$tool" ] || [ -L "$d/$tool" ] || continue
            if [ "${overlaid#* $d }" = "$overlaid" ]; then
                overlay_over "$d" "modtools$(echo "$d" | tr / _)" || return 1
                overlaid="$overlaid$d "
            fi
            rm -f "$d/$tool" && write_module_standin "$tool" "$d/$tool" || return 1
            placed=1
        done
        [ -n "$placed" ] || write_module_standin "$tool" "/usr/sbin/$tool" || return 1
    done
}

make_netns() {
    ip netns add "$1" && ip -n "$1" link set lo up
}

build_network() {
    ip link set lo up || return 1
    make_netns pc || return 1
    # The sandbox's own namespace is the board; give it a name so tests can
    # reach it with `ip netns exec board`.
    touch /run/netns/board && mount --bind /proc/self/ns/net /run/netns/board || return 1

    ip link add br0 type bridge forward_delay 0 || return 1
    # A bridge without an address of its own takes the lowest of its ports'
    # and moves whenever a lower one joins, as the setup script's veth-host
    # ports may: the PC's neighbour entry for the board would go stale and
    # connections stall until it expires. Setting the address, even to the
    # one it has, fixes it.
    local mac
    mac=$(ip -o link show br0 | sed -n 's|.* link/ether \([0-9a-f:]*\) .*|\1|p')
    [ -n "$mac" ] && ip link set br0 address "$mac" || return 1
    ip addr add "$BOARD_IP/24" dev br0 || return 1
    ip link set br0 up || return 1
    ip link add eth0 type veth peer name eth0 netns pc || return 1
    ip link set eth0 master br0 up || return 1
    ip -n pc addr add "$PC_IP/24" dev eth0 || return 1
    ip -n pc link set eth0 up || return 1

    local i
    for i in 1 2 3 4 5 6; do
        make_netns "product$i" || return 1
        ip link add "eth$i" type veth peer name eth0 netns "product$i" || return 1
        ip link set "eth$i" up || return 1
        ip -n "product$i" link set eth0 up || return 1
    done
}

write_sshd_files() {
    mkdir -p "$STATE/hostkeys" /run/sshd && chmod 755 /run/sshd || return 1
    cat >"$STATE/sshd_config" <<EOF || return 1
Port 22
ListenAddress 0.0.0.0
HostKey $STATE/hostkeys/ssh_host_ed25519_key
HostKey $STATE/hostkeys/ssh_host_ecdsa_key
PidFile $STATE/sshd.pid
PermitRootLogin yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
UsePAM no
StrictModes no
UseDNS no
PrintMotd no
PrintLastLog no
MaxStartups 100
MaxSessions 64
LogLevel VERBOSE
Subsystem sftp internal-sftp
EOF
    # Tests that kill sshd or change the board's host key call this helper
    # to bring the board back: no option keeps the current keys,
    # --new-host-key makes fresh ones, --fixture-host-key restores the fixed ones.
    cat >"$STATE/sshd-restart" <<EOF || return 1
#!/bin/bash
set -u
if [ -f "$STATE/sshd.pid" ]; then
    pid=\$(cat "$STATE/sshd.pid")
    kill "\$pid" 2>/dev/null
    for _ in \$(seq 50); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
fi
case "\${1:-}" in
--new-host-key)
    rm -f "$STATE"/hostkeys/ssh_host_*
    ssh-keygen -q -t ed25519 -N '' -f "$STATE/hostkeys/ssh_host_ed25519_key" || exit 1
    ssh-keygen -q -t ecdsa -N '' -f "$STATE/hostkeys/ssh_host_ecdsa_key" || exit 1
    ;;
--fixture-host-key | "")
    if [ "\${1:-}" = --fixture-host-key ] || [ ! -f "$STATE/hostkeys/ssh_host_ed25519_key" ]; then
        install -m 600 "$HOSTKEYS"/ssh_host_ed25519_key "$HOSTKEYS"/ssh_host_ecdsa_key "$STATE/hostkeys/" || exit 1
    fi
    ;;
*)
    echo "usage: sshd-restart [--new-host-key | --fixture-host-key]" >&2
    exit 2
    ;;
esac
# sshd runs in the sandbox's own mount and network namespaces (those of its
# first process), wherever this is called from: the namespaces its sessions
# add are then mounted where every test command sees them, and they stay.
nsenter --target 1 --mount --net -- /usr/sbin/sshd -f "$STATE/sshd_config" -E "$STATE/sshd.log" || exit 1
for _ in \$(seq 100); do
    ip netns exec pc bash -c 'exec 3<>/dev/tcp/$BOARD_IP/22' 2>/dev/null && exit 0
    sleep 0.1
done
echo "sshd-restart: sshd does not accept connections" >&2
exit 1
EOF
    chmod 755 "$STATE/sshd-restart"
}

inside() {
    local tmp=$1 workdir=$2
    shift 2

    mount --make-rprivate / || skip "cannot make the mounts private"
    mount -t tmpfs -o mode=755 tmpfs /run || skip "cannot mount a private /run"
    mkdir -p "$LAYERS" "$STATE" || skip "cannot create the sandbox state folders"
    # sysfs of the board's own namespace, so /sys/class/net shows its ports.
    mount -t sysfs sysfs /sys 2>/dev/null

    # The start marker is written through this descriptor once the board is
    # up: after /tmp is overlaid its path would only reach the overlay.
    exec 9>"$tmp/started" || skip "cannot write the start marker"

    # Every mount comes before sshd starts: sshd and its sessions keep the
    # mount table they were started with.
    local d
    for d in /etc:etc /usr/local/bin:localbin /usr/sbin:sbin /var/log:varlog /var/tmp:vartmp /root:root /tmp:tmp; do
        overlay_over "${d%%:*}" "${d##*:}" || skip "cannot overlay ${d%%:*}"
    done
    rm -rf /usr/local/bin/zentak && mkdir -p /usr/local/bin/zentak || skip "cannot create /usr/local/bin/zentak"
    install_reboot_standin || skip "cannot install the reboot stand-in"
    install_module_standins || skip "cannot install the kernel module tool stand-ins"
    install_fake_irq || skip "cannot put fakes over /proc/interrupts and /proc/irq"
    echo 'root:quillet' | chpasswd || skip "chpasswd failed inside the overlay"

    build_network || skip "cannot build the board network (bridge/veth/netns)"
    write_sshd_files || skip "cannot write the sshd configuration"
    "$STATE/sshd-restart" || skip "sshd did not start (see the log above)"

    # The sandbox is complete; tell the caller so that later failures are
    # COMMAND's own.
    echo started >&9 && exec 9>&- || skip "cannot write the start marker"

    cd "$workdir" || skip "cannot enter the working directory $workdir"
    export KELVARON_TEST_BOARD=1 BOARD_IP BOARD_SSH_PORT=22 BOARD_USER=root BOARD_PASSWORD=quillet
    export PC_IP BOARD_RUN="$STATE"
    unset KELVARON_BOARD_STAGE KELVARON_BOARD_TMP KELVARON_BOARD_WORKDIR
    ip netns exec pc "$@"
}

if [ "${KELVARON_BOARD_STAGE:-}" = inside ]; then
    inside "$KELVARON_BOARD_TMP" "$KELVARON_BOARD_WORKDIR" "$@"
    exit $?
fi

# ----------------------------------------------------------------- outside --

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
[ "$(id -u)" = 0 ] || skip "the test board needs root"
for tool in unshare nsenter ip chpasswd ssh-keygen; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing"
done
[ -x /usr/sbin/sshd ] || skip "OpenSSH server (/usr/sbin/sshd) is missing"

tmp=$(mktemp -d /tmp/kelvaron-board.XXXXXX) || skip "cannot create a temporary folder"
child=
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

script=$(readlink -f "$0")
# --kill-child ends the sandbox's first process if unshare itself is killed;
# the PID namespace then takes every other process with it.
KELVARON_BOARD_STAGE=inside KELVARON_BOARD_TMP="$tmp" KELVARON_BOARD_WORKDIR="$PWD" \
    unshare --net --mount --pid --uts --ipc --fork --mount-proc --kill-child \
    /bin/bash "$script" "$@" <&0 &
child=$!
wait "$child"
rc=$?
child=

if [ "$(cat "$tmp/started" 2>/dev/null)" != started ] && [ "$rc" -ne "$SKIP" ]; then
    skip "cannot create the sandbox (unshare exited with $rc)"
fi
exit "$rc"
