#!/usr/bin/env bash
# Renders the window in its main states under a virtual X server, driven by clicks against
# the radio simulator on a pseudo-terminal, and writes the pictures of the README:
#   docs/01-start.png  docs/02-radio-read.png  docs/03-master.png
#   docs/04-password-step.png  docs/05-readings.png  docs/06-firmware-load.png
# The clicks are those of the window test tests/window/tst_states.cpp, which also checks,
# in each state, that every text on screen is shown whole.
#   scripts/pictures.sh [FOLDER]      (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" xvfb xauth imagemagick

out=$(realpath -m "${1:-docs}")
build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target radiosim window_tst_states >/dev/null
mkdir -p "$out"

# The pictures take the window's own fonts, not a desktop's: no theme, no scaling.
env -u QT_QPA_PLATFORMTHEME -u QT_SCALE_FACTOR -u QT_FONT_DPI \
    QT_QPA_PLATFORM=xcb QX_RADIOSIM="$PWD/$build/bin/radiosim" QX_PICTURES_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    "$build/tests/window_tst_states" textsShownWhole -o "$build/pictures.log,txt" || status=$?
if [ "${status:-0}" -ne 0 ]; then
    grep -A6 "^FAIL" "$build/pictures.log" >&2 || true
    echo "Some states did not check out (see $build/pictures.log); pictures are in $out" >&2
    exit 1
fi
# 128 colours are plenty for a window and make the files a third of the size.
mogrify -strip +dither -colors 128 -define png:compression-level=9 "$out"/0[1-6]-*.png
ls -s1 "$out"/0[1-6]-*.png
