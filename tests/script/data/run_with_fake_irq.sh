#!/bin/bash
# run_with_fake_irq.sh WORKDIR
#
# Runs WORKDIR/network_setup.sh as the board would, but in a mount namespace
# of its own (start it with `unshare --mount --propagation unchanged`) where
# /proc/interrupts and /proc/irq are fakes: the IRQ section must never retune
# the real machine's interrupts. modprobe is stood in for the same reason.
# The affinity lists left behind go to WORKDIR/irq_result.
set -u
work=$1

# Our overmounts stay here; /run/netns keeps its shared propagation so the
# namespaces the script creates outlive this mount namespace.
mount --make-rprivate /proc || exit 90
mount --bind "$work/interrupts" /proc/interrupts || exit 91
mount -t tmpfs -o mode=755 kelvaron-fake-irq /proc/irq || exit 92
for irq in 41 42 43 99; do
    mkdir "/proc/irq/$irq" && echo 0-3 >"/proc/irq/$irq/smp_affinity_list" || exit 93
done
[ "$(stat -f -c %T /proc/irq)" = tmpfs ] || exit 94
grep -q kelvaron-fake /proc/interrupts || exit 95

mkdir -p "$work/bin" || exit 96
printf '#!/bin/sh\necho "modprobe $*" >>"%s/modprobe.log"\nexit 1\n' "$work" >"$work/bin/modprobe"
chmod 755 "$work/bin/modprobe" || exit 97

PATH="$work/bin:$PATH" bash "$work/network_setup.sh"
rc=$?
for irq in 41 42 43 99; do
    printf '%s=%s\n' "$irq" "$(cat "/proc/irq/$irq/smp_affinity_list")"
done >"$work/irq_result"
exit "$rc"
