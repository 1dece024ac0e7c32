#!/bin/bash
# Takes a screenshot of the main window with two test benches open, on a
# private X server, and writes it to <build>/screenshots/kelvaron-main.png;
# then draws every single dialog and pane that tests/shots registers into
# the same folder (<name>.png).
# Builds nothing: run it after the build. The build folder is ./build unless
# KELVARON_BUILD_DIR names another one.
#   scripts/screenshot.sh
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${KELVARON_BUILD_DIR:-$repo/build}"
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
app="$build/src/app/kelvaron"
shots="$build/tests/shots/kelvaron_shots"
out_dir="$build/screenshots"
out="$out_dir/kelvaron-main.png"

for tool in Xvfb xwininfo import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
[ -x "$app" ] || { echo "screenshot: $app not found; build first" >&2; exit 1; }
[ -x "$shots" ] || { echo "screenshot: $shots not found; build first" >&2; exit 1; }

# The first display number from 99 up that has neither a lock nor a socket.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done

workdir="$(mktemp -d)"
xvfb_pid=""
app_pid=""
# Runs on every exit; a killed child's status must not stop the rest.
cleanup() {
    set +e
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    xwininfo -display ":$display" -root >/dev/null 2>&1 && break
    sleep 0.1
done
xwininfo -display ":$display" -root >/dev/null 2>&1 || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

# Two test benches with addresses, so that the tabs, tool tips and diagram
# look as they do in use.
mkdir -p "$workdir/config/kelvaron"
cat >"$workdir/config/kelvaron/kelvaron.json" <<'JSON'
{
    "fileVersion": "1.0",
    "formatName": "Kelvaron Config File",
    "saveTime": "2025-09-12T17:30:00",
    "testBenchCount": 2,
    "testBenches": [
        {
            "switchConfig": {
                "duts": [
                    {
                        "eth": { "192.168.20.2": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } },
                        "isEnableRoute": true,
                        "product": { "192.168.68.9": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } },
                        "route": [ { "ethIP": "192.168.20.2", "pcIP": "192.168.1.2",
                                     "productIP": "192.168.68.9", "vethIP": "192.168.10.2" } ],
                        "veth": { "192.168.10.2": { "ipPort": 0, "subnetSize": 24, "vlanID": 100 } }
                    },
                    {
                        "eth": { "192.168.20.3": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } },
                        "isEnableRoute": false,
                        "product": { "192.168.68.10": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } },
                        "route": [],
                        "veth": { "192.168.10.3": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } }
                    }
                ],
                "ip": "192.168.1.120",
                "pc": { "192.168.1.2": { "ipPort": 0, "subnetSize": 24, "vlanID": 0 } }
            },
            "tabIndex": 0,
            "tabName": "测试台1"
        },
        {
            "switchConfig": {
                "duts": [],
                "ip": "192.168.1.121",
                "pc": {}
            },
            "tabIndex": 1,
            "tabName": "测试台2"
        }
    ]
}
JSON

(cd "$workdir" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb exec "$app") >"$workdir/app.log" 2>&1 &
app_pid=$!

# Wait until the window is mapped and has been painted for a moment.
mapped=""
for _ in $(seq 150); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "screenshot: the program ended early:" >&2
        cat "$workdir/app.log" >&2
        exit 1
    fi
    if xwininfo -display ":$display" -root -tree 2>/dev/null | grep -q '"kelvaron" "kelvaron"'; then
        id="$(xwininfo -display ":$display" -root -tree | awk '/"kelvaron" "kelvaron"/ {print $1; exit}')"
        if xwininfo -display ":$display" -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            mapped=yes
            break
        fi
    fi
    sleep 0.1
done
[ -n "$mapped" ] || { echo "screenshot: the window never appeared" >&2; exit 1; }
sleep 1.5

mkdir -p "$out_dir"
import -display ":$display" -window root "$out"
echo "$out"

kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null || true
app_pid=""
(cd "$workdir" && DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$shots" "$out_dir")
