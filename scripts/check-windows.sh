#!/usr/bin/env bash
# Compiles the own sources of both programs, the window and qx284, for Windows, syntax only,
# with Debian's mingw-w64 cross compiler against the Qt headers installed here, so that a
# POSIX call or header that slips into them fails. Sources named *_linux.* are left out, as
# the build leaves them out there; the simulator, the tests and the benchmarks are Linux only
# and not checked.
# Needs g++-mingw-w64-x86-64, qt6-base-dev and qt6-serialport-dev (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++-posix
include=$(pkg-config --variable=includedir Qt6Core)
libexec=$(pkg-config --variable=libexecdir Qt6Core)
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT

# What the build generates: the window's form, and the moc output that sources include.
"$libexec/uic" app/TDual.ui -o "$generated/ui_TDual.h"
sources=()
for src in app/*.cpp link/*.cpp radio/*.cpp partitions/*.cpp readings/*.cpp firmware/*.cpp \
    cli/*.cpp cli/commands/*.cpp; do
    [[ "$src" == *_linux.cpp ]] && continue
    sources+=("$src")
    moc=$(sed -n 's/^#include "\(.*\)\.moc"$/\1/p' "$src")
    [ -n "$moc" ] && "$libexec/moc" "$src" -o "$generated/$moc.moc"
done

flags=(-std=c++17 -fsyntax-only -Wall -Wextra -Wno-attributes -DUNICODE -D_UNICODE
    -DQX284_VERSION='"0"' -I. -Iapp -I"$generated" -I"$include")
for module in QtCore QtGui QtWidgets QtSerialPort; do
    flags+=(-I"$include/$module")
done

# xargs says 123 when any of them failed; the compiler has said which and why.
if ! printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$(nproc)" "$cxx" "${flags[@]}"; then
    echo "FAIL - the sources above do not compile for Windows"
    exit 1
fi
echo "all ${#sources[@]} sources of the tool and of qx284 compile for Windows (syntax only)"
