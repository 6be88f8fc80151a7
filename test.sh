#!/usr/bin/env bash
# Sets up, builds and runs every test headless: the tool's tests (its install under a prefix
# among them), the line, window, end-to-end and qx284 tests again on the portable serial
# line, a syntax-only compile of both programs' sources for Windows, the Debian
# package's check (its contents, lintian, the manual pages, AppStream), a sanitizer build of
# the logic and its tests, and a short run of each fuzz target. At the end, how long each
# stage took.
#
# Two lanes keep both cores busy: the builds one after another, and the tests of each build
# as soon as it is built, while the next one compiles. The compilers run at a lower priority,
# so that a test that needs the processor has it.
#
#   ./test.sh               everything (as CI runs it)
#   ./test.sh STAGE...      only those stages, for the daily loop: tests, portable, windows,
#                           package, sanitizers, fuzzing (tests, portable and package build
#                           build/ first)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" clang \
    libclang-rt-14-dev util-linux srecord

all_stages=(tests portable windows package sanitizers fuzzing)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all_stages[@]}")
for stage in "${wanted[@]}"; do
    [[ " ${all_stages[*]} " == *" $stage "* ]] || {
        echo "unknown stage: $stage (${all_stages[*]})" >&2
        exit 2
    }
done
wants() { [[ " ${wanted[*]} " == *" $1 "* ]]; }

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
logs=build/stages
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

# A stage runs with its output in its own log, shown whole when it ends; its time and its
# result are kept for the summary.
#   stage NAME "what it is" COMMAND...
stage() {
    local name=$1 title=$2
    shift 2
    local begin=$SECONDS status=0
    echo "-- $title: started at $((SECONDS - started)) s" | flock "$logs/.out" cat
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    local took=$((SECONDS - begin))
    {
        echo "== $title ($took s)"
        cat "$logs/$name.log"
        [ "$status" -eq 0 ] || echo "FAIL - $title (status $status)"
    } | flock "$logs/.out" cat
    printf '%s\t%s\t%s\n' "$name" "$took" "$status" >>"$logs/times"
    return "$status"
}
# The same, in the background; its process number in $!.
background() { stage "$@" & }
niced() { nice -n 10 "$@"; }

# build/ holds the tool, its tests, and the line, window, end-to-end and qx284 tests linked
# once more to the portable serial line (tests-portable/): only the line compiles twice.
build_release() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    niced cmake --build build -j"$jobs"
}
# ctest shows nothing of a test that skipped: what it said of why, from the run's log.
skip_reasons() { # build folder, ctest's output
    local skipped
    skipped=$(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$2" | tr '\n' ' ')
    [ -n "$skipped" ] || return 0
    awk -v skipped=" $skipped" '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
        /^skipped: / && index(skipped, " " name " ") { print "skipped " name " - " substr($0, 10) }' \
        "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u
}
# One test more than there are cores: most of them spend their time waiting out a radio's
# time-outs and the line's pace, not on the processor.
run_ctest() {
    local dir=$1 out status=0
    shift
    out=$(mktemp)
    (cd "$dir" && ctest --output-on-failure -j"$((jobs + 1))" "$@") | tee "$out" || status=$?
    skip_reasons "$dir" "$out"
    rm -f "$out"
    return "$status"
}
test_release() { run_ctest build -E '^portable/'; }
test_portable() { run_ctest build -R '^portable/'; }

# The package from the release build: nothing compiles again.
package() {
    local deb
    deb=$(niced scripts/package.sh build | tail -n 1)
    niced scripts/check-package.sh "$deb"
}

build_asan() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_LOGIC_ONLY=ON -DQX_SANITIZE=ON >/dev/null
    niced cmake --build build-asan -j"$jobs"
}
test_asan() { ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan; }

# Only the fuzz targets: the logic they stand on and nothing else.
fuzz_targets() { for src in fuzz/fuzz_*.cpp; do basename "$src" .cpp; done; }
build_fuzz() {
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DQX_LOGIC_ONLY=ON -DQX_FUZZ=ON >/dev/null
    # shellcheck disable=SC2046
    niced cmake --build build-fuzz -j"$jobs" --target $(fuzz_targets)
}
# Each target for FUZZ_SECONDS (10 by default), all at once, one a core.
run_fuzz() {
    local name corpus pids=() status=0
    for name in $(fuzz_targets); do
        corpus="build-fuzz/corpus/$name"
        mkdir -p "$corpus"
        [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
        "build-fuzz/bin/$name" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 \
            "$corpus" >"$logs/$name.log" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    for name in $(fuzz_targets); do
        echo "-- $name"
        tail -n 2 "$logs/$name.log"
    done
    return "$status"
}

failed=0
# Waits for a background stage; notes a failure without stopping the others.
finish() { [ -z "${1:-}" ] || wait "$1" || failed=1; }
tests_pid=""
sanitizer_tests_pid=""

# The tests of build/, then the same on the portable line, in the background.
test_lane() {
    local status=0
    if wants tests; then stage tests "tests (build/)" test_release || status=1; fi
    if wants portable; then
        stage portable "portable serial line: the line, window, end-to-end and qx284 tests" \
            test_portable || status=1
    fi
    return "$status"
}
if wants tests || wants portable || wants package; then
    if stage build "build (build/)" build_release; then
        if wants tests || wants portable; then
            test_lane &
            tests_pid=$!
        fi
    else
        failed=1
        wanted=("${wanted[@]/tests/}")
        wanted=("${wanted[@]/portable/}")
        wanted=("${wanted[@]/package/}")
    fi
fi
# The sanitizer build is the longest: it comes first, so that its tests run while the rest
# compiles.
if wants sanitizers; then
    if stage sanitizers-build "sanitizers: build of the logic and its tests (build-asan/)" build_asan; then
        # After the tests under way, in their lane; this lane goes on building.
        (
            while [ -n "$tests_pid" ] && kill -0 "$tests_pid" 2>/dev/null; do sleep 1; done
            stage sanitizers-tests "sanitizers: the tests (AddressSanitizer + UBSan)" test_asan
        ) &
        sanitizer_tests_pid=$!
    else
        failed=1
    fi
fi
if wants fuzzing; then
    stage fuzzing-build "fuzz targets: build (build-fuzz/)" build_fuzz || failed=1
fi
if wants windows; then
    stage windows "the sources of the tool and of qx284 compile for Windows (mingw-w64, syntax only)" \
        niced scripts/check-windows.sh || failed=1
fi
if wants package; then
    stage package "Debian package (contents, lintian, manual pages, AppStream)" package || failed=1
fi
finish "$tests_pid"
finish "$sanitizer_tests_pid"
if wants fuzzing && [ -x "build-fuzz/bin/$(fuzz_targets | head -n 1)" ]; then
    stage fuzzing-run "fuzz targets (a short run each; FUZZ_SECONDS=N for longer)" run_fuzz || failed=1
fi

# How long each stage took: a stage that slows down shows here first.
summary() {
    local group seconds
    echo "== time by stage (the tests of a build run while the next one compiles)"
    for group in "build:build" "tests:tests" \
        "portable line:portable" "Windows compile check:windows" \
        "package:package" "sanitizers:sanitizers-build sanitizers-tests" \
        "fuzzing:fuzzing-build fuzzing-run"; do
        local title=${group%%:*} names=${group#*:} parts=() total=0 seen=0
        for name in $names; do
            seconds=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$logs/times")
            [ -n "$seconds" ] || continue
            seen=1
            total=$((total + seconds))
            parts+=("$name $seconds s")
        done
        [ "$seen" -eq 1 ] || continue
        if [ ${#parts[@]} -gt 1 ]; then
            printf '  %-24s %5d s  (%s)\n' "$title" "$total" "$(IFS=,; echo "${parts[*]}" | sed 's/,/, /g')"
        else
            printf '  %-24s %5d s\n' "$title" "$total"
        fi
    done
    printf '  %-24s %5d s\n' "wall time" $((SECONDS - started))
    awk -F'\t' '$3 != 0 { print "  failed: " $1 }' "$logs/times"
}
summary
[ "$failed" -eq 0 ] || { echo "== some tests failed (above)"; exit 1; }
echo "== all tests passed"
