#!/bin/bash
# benchmarks/run.sh [BUILD_DIR]
#
# Runs every built benchmark (BUILD_DIR/benchmarks/bench_*, default build
# folder "build") inside the sandboxed test board and prints their figures.
# Builds nothing. Needs root, like the board.

set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../build}" 2>/dev/null && pwd) || { echo "run.sh: no build folder ${1:-$here/../build}" >&2; exit 1; }
board=$here/../tests/board/testboard.sh

shopt -s nullglob
benches=("$build"/benchmarks/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
    echo "run.sh: no benchmarks in $build/benchmarks (build the project first)" >&2
    exit 1
fi

status=0
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
for bench in "${benches[@]}"; do
    [ -x "$bench" ] && [ -f "$bench" ] || continue
    echo "# $(basename "$bench")"
    (cd "$workdir" && "$board" "$bench") || { echo "# $(basename "$bench") failed" >&2; status=1; }
done
exit "$status"
