#!/usr/bin/env bash
# Builds and runs the libFuzzer harnesses of tests/fuzz (clang, with the
# address and undefined-behaviour sanitizers).
#
#   tests/fuzz/run.sh build              configure and build the fuzz build
#   tests/fuzz/run.sh run NAME [ARGS...] run harness NAME (switchconfig, workspace, settings, logoptions,
#                                        knownhosts, script) on a scratch copy of its seed corpus
#                                        tests/fuzz/corpus/NAME; ARGS go to libFuzzer
#                                        (default -max_total_time=20)
#
# The fuzz build lives in $KELVARON_FUZZ_DIR (default: build-fuzz in the source
# tree). A crashing input is kept in $KELVARON_FUZZ_DIR/findings/NAME/.
# Exit status 77 ("skipped"): clang or its libFuzzer runtime is not installed.
set -euo pipefail

src="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${KELVARON_FUZZ_DIR:-$src/build-fuzz}"
cxx="${KELVARON_FUZZ_CXX:-clang++}"

have_libfuzzer() {
    if ! command -v "$cxx" >/dev/null; then
        echo "fuzz: skipped: $cxx is not installed (scripts/setup.sh installs clang and libclang-rt-14-dev)"
        return 1
    fi
    local probe
    probe="$(mktemp -d)"
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }\n' \
        >"$probe/probe.cpp"
    if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/err"; then
        echo "fuzz: skipped: $cxx cannot link a libFuzzer program (is libclang-rt-14-dev installed?):"
        cat "$probe/err"
        rm -rf "$probe"
        return 1
    fi
    rm -rf "$probe"
}

build() {
    mkdir -p "$dir"
    # One build at a time, whoever asks.
    exec 9>"$dir/.lock"
    flock 9
    local launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$src" -B "$dir" -DKELVARON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j2 --target fuzzers
    exec 9>&-
}

run() {
    local name="$1"
    shift
    local bin="$dir/tests/fuzz/fuzz_$name"
    local seeds="$src/tests/fuzz/corpus/$name"
    [ -d "$seeds" ] || { echo "fuzz: no harness called $name"; exit 2; }
    [ -x "$bin" ] || build
    local args=("$@")
    [ ${#args[@]} -gt 0 ] || args=(-max_total_time=20)

    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/corpus" "$work/artifacts"
    cp -r "$seeds/." "$work/corpus/"
    # libFuzzer's own failure status is 77, which CTest would take for "skipped".
    local status=0
    LSAN_OPTIONS="suppressions=$src/tests/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        "$bin" "$work/corpus" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        -error_exitcode=1 -timeout_exitcode=1 "${args[@]}" || status=$?
    if [ "$status" -ne 0 ] && [ -n "$(ls -A "$work/artifacts")" ]; then
        mkdir -p "$dir/findings/$name"
        cp "$work/artifacts/"* "$dir/findings/$name/"
        echo "fuzz: $name found a failing input, kept in $dir/findings/$name/:"
        ls -l "$dir/findings/$name/"
    fi
    exit "$status"
}

have_libfuzzer || exit 77
case "${1:-}" in
build) build ;;
run)
    [ $# -ge 2 ] || { echo "usage: $0 run NAME [libFuzzer args...]"; exit 2; }
    shift
    run "$@"
    ;;
*)
    echo "usage: $0 build | run NAME [libFuzzer args...]"
    exit 2
    ;;
esac
