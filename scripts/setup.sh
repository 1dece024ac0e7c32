#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Safe to run again: it installs only what is missing and starts no service.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config
    qtbase5-dev qttools5-dev-tools libqt5svg5-dev
    libssh-dev libfmt-dev libspdlog-dev libconcurrentqueue-dev
    # running the program: a CJK font for the Chinese interface, a colour emoji
    # font for the few symbols in its texts, Qt's own Chinese texts (Yes/No/OK/
    # Cancel), pkexec for host ARP
    fonts-noto-cjk fonts-noto-color-emoji qttranslations5-l10n policykit-1
    # tests: the sandboxed test board and headless screenshots
    openssh-server openssh-client sshpass nftables iproute2 procps util-linux
    # tests: the management-IP netplan file is checked by the real netplan parser
    netplan.io
    # tests and benchmarks of the DUT consoles: programs run inside a DUT namespace
    iperf3 iputils-ping
    xvfb xauth x11-apps x11-utils imagemagick librsvg2-bin
    # tests: the fuzz harnesses (clang with libFuzzer and the sanitizers)
    clang libclang-rt-14-dev
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
# Keep package scripts from starting services (openssh-server would start sshd).
policy=/usr/sbin/policy-rc.d
added_policy=0
if [ ! -e "$policy" ]; then
    as_root sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
    added_policy=1
fi
cleanup() { [ "$added_policy" -eq 1 ] && as_root rm -f "$policy"; return 0; }
trap cleanup EXIT

as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done"
