#!/usr/bin/env bash
# Sets up, builds and runs every test headless: the tool's tests (its install under a prefix
# among them), the line, window, end-to-end and qx284 tests again on a build with the portable
# serial line, a syntax-only compile of both programs' sources for Windows, the Debian
# package's check (its contents, lintian, the manual pages, AppStream), a sanitizer build of
# the logic and its tests, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" clang \
    libclang-rt-14-dev util-linux srecord

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== the portable serial line (QX_PORTABLE_LINE=ON): the line, window, end-to-end and qx284 tests"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_PORTABLE_LINE=ON >/dev/null
portable_tests=()
for test in tests/link/tst_*.cpp tests/window/tst_*.cpp tests/e2e/tst_*.cpp tests/cli/tst_*.cpp; do
    portable_tests+=("$(basename "$(dirname "$test")")_$(basename "$test" .cpp)")
done
cmake --build build-portable -j"$jobs" --target "${portable_tests[@]}"
(cd build-portable && ctest --output-on-failure -j"$jobs" -R '^(link|window|e2e|cli)/')

echo "== the sources of the tool and of qx284 compile for Windows (mingw-w64, syntax only)"
scripts/check-windows.sh

echo "== Debian package (contents, lintian, manual pages, AppStream)"
deb=$(scripts/package.sh build | tail -n 1)
scripts/check-package.sh "$deb"

echo "== sanitizer build (AddressSanitizer + UBSan) of the logic and its tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_LOGIC_ONLY=ON -DQX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

echo "== fuzz targets (a short run each; FUZZ_SECONDS=N for longer)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQX_LOGIC_ONLY=ON -DQX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
for target in build-fuzz/bin/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "-- $name"
    "$target" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
done
echo "== all tests passed"
