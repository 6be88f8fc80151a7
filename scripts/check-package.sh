#!/usr/bin/env bash
# Checks the Debian package built by scripts/package.sh.
#   scripts/check-package.sh [DEB]           its fields, its dependencies and its contents,
#                                            unpacked with dpkg -x, Debian's quality checker
#                                            (lintian), the manual pages and the AppStream
#                                            metadata (quick; no root needed)
#   scripts/check-package.sh --fresh [DEB]   also installs it with apt into a fresh Debian 12
#                                            (debootstrap; root and a few minutes) without its
#                                            recommends, checks that nothing it loads is
#                                            missing, and starts the tool
#                                            from its desktop entry as a normal user under Xvfb
# DEB defaults to build/qx284-config_*.deb. The bare debootstrap is kept in build-debian12/base
# and reused; every run installs into a new copy of it, removed afterwards unless a check
# failed. The screenshot of the started tool is left in build-debian12/screen.png.
set -uo pipefail
cd "$(dirname "$0")/.."

fresh=0
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi
deb=${1:-$(ls build/qx284-config_*.deb 2>/dev/null | tail -n 1)}
[ -f "$deb" ] || { echo "No package: run scripts/package.sh first" >&2; exit 1; }
deb=$(realpath "$deb")

failures=0
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }
ok() { echo "ok   - $*"; }
skip() { echo "skip - $*"; }
# The programs the package installs; each has its manual page in section 1.
programs="qx284-config qx284 radiosim"
appstream_id=org.example.qx284_config
finish() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "the package is sound"
    exit 0
}

echo "== $(basename "$deb")"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = "qx284-config" ] && ok "Package: qx284-config" || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] && ok "Architecture: $(field Architecture)" \
    || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    [[ ", $depends," == *", $library "* ]] && ok "Depends on $library" || fail "no dependency on $library"
done
# Loaded by name at run time, so dpkg-shlibdeps cannot see them: the platform plugins and the
# fonts the window is laid out with.
for package in qt6-qpa-plugins fonts-crosextra-carlito fonts-dejavu-core fonts-dejavu-extra; do
    [[ ", $depends," == *", $package,"* || ", $depends," == *", $package "* ]] \
        && ok "Depends on $package" || fail "no dependency on $package"
done
[[ "$(field Maintainer)" =~ ^[^@]+\ \<[^@]+@[a-z0-9.-]+\.[a-z]+\>$ ]] \
    && ok "Maintainer: $(field Maintainer)" || fail "Maintainer: $(field Maintainer)"

echo "== contents"
dpkg-deb -c "$deb"
expected=$(
    for program in $programs; do
        echo "./usr/bin/$program"
        echo "./usr/share/man/man1/$program.1.gz"
    done
    cat <<FILES
./usr/share/applications/qx284-config.desktop
./usr/share/doc/qx284-config/README.md
./usr/share/doc/qx284-config/changelog.Debian.gz
./usr/share/doc/qx284-config/copyright
./usr/share/icons/hicolor/256x256/apps/qx284-config.png
./usr/share/icons/hicolor/scalable/apps/qx284-config.svg
./usr/share/lintian/overrides/qx284-config
./usr/share/metainfo/$appstream_id.metainfo.xml
FILES
)
expected=$(echo "$expected" | sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected" ] && ok "the files, and only them" \
    || { fail "the files differ:"; diff <(echo "$expected") <(echo "$files"); }
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] && ok "owned by root" || fail "owners: $owners"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
report=$(desktop-file-validate "$unpacked/usr/share/applications/qx284-config.desktop" 2>&1)
[ $? -eq 0 ] && [ -z "$report" ] && ok "the desktop entry validates" || fail "desktop-file-validate: $report"
for program in $programs; do
    file "$unpacked/usr/bin/$program" | grep -q "stripped" && ! file "$unpacked/usr/bin/$program" | grep -q "not stripped" \
        && ok "$program is stripped" || fail "$program is not stripped"
    missing=$(ldd "$unpacked/usr/bin/$program" | grep "not found")
    [ -z "$missing" ] && ok "$program finds every library" || fail "$program: $missing"
done

echo "== lintian"
# Run as an ordinary user where possible: lintian only unpacks and reads.
lint=(lintian --fail-on error,warning --display-info "$deb")
if [ "$(id -u)" -eq 0 ] && getent passwd nobody >/dev/null && command -v setpriv >/dev/null; then
    as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups env HOME=/nonexistent)
    "${as_nobody[@]}" test -r "$deb" && lint=("${as_nobody[@]}" "${lint[@]}")
fi
"${lint[@]}" && ok "lintian: no error, no warning" || fail "lintian"
# An override silences a check: each says why, in a comment right above it.
uncommented=$(zcat -f "$unpacked/usr/share/lintian/overrides/qx284-config" \
    | awk '/^#/ { said = 1; next } /^[[:space:]]*$/ { said = 0; next } !said { print } { said = 0 }')
[ -z "$uncommented" ] && ok "every lintian override says why" || fail "overrides without a comment: $uncommented"

echo "== manual pages"
for program in $programs; do
    page="$unpacked/usr/share/man/man1/$program.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -s "$page" ] && [ -z "$warnings" ] && ok "man $program renders without warnings" \
        || fail "man $program: ${warnings:-no page}"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$unpacked/usr/share/man/man1/qx284-config.1.gz" 2>/dev/null)
for words in "~/.config/qx284/ONDAVIA.ini" "[ComPort1]" "sudo usermod -aG dialout \$USER" "log out and in again"; do
    [[ "$text" == *"$words"* ]] && ok "man qx284-config tells: $words" || fail "man qx284-config lacks: $words"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$unpacked/usr/share/man/man1/radiosim.1.gz" 2>/dev/null)
[[ "$text" == *"--master"* ]] && ok "man radiosim lists its options" || fail "man radiosim lacks its options"

echo "== changelog, copyright, licence"
version=$(field Version)
latest=$(zcat "$unpacked/usr/share/doc/qx284-config/changelog.Debian.gz" | head -n 1)
[[ "$latest" == "qx284-config ($version) "* ]] && ok "the changelog's latest entry is $version" \
    || fail "the changelog's latest entry: $latest"
copyright="$unpacked/usr/share/doc/qx284-config/copyright"
grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$copyright" \
    && grep -qx "License: GPL-3+" "$copyright" && grep -q "/usr/share/common-licenses/GPL-3" "$copyright" \
    && ok "machine-readable copyright, GPL-3+" || fail "the copyright file"
cmp -s LICENSE /usr/share/common-licenses/GPL-3 && ok "LICENSE is the GPL version 3" \
    || fail "LICENSE differs from /usr/share/common-licenses/GPL-3"

echo "== AppStream"
metainfo="$unpacked/usr/share/metainfo/$appstream_id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" && ok "appstreamcli validate" \
    || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$unpacked" >/dev/null && ok "appstreamcli validate-tree" \
    || fail "appstreamcli validate-tree"
desktop_id=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$unpacked/usr/share/applications/$desktop_id" ] && ok "launches $desktop_id" \
    || fail "no desktop entry for launchable $desktop_id"
# The screenshots are the repository's docs/ pictures, published under one web address.
shots=$(sed -n 's|.*<image>.*/\(docs/[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] && ok "screenshots: $(echo $shots)" || fail "no screenshot"
if ! ls docs/*.png >/dev/null 2>&1; then
    skip "docs/ has no pictures yet to match the screenshots against"
else
    for shot in $shots; do
        [ -f "$shot" ] && ok "$shot is in the repository" || fail "screenshot $shot is not in the repository"
    done
fi

[ "$fresh" -eq 1 ] || finish

# ---- A fresh Debian 12 -------------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || { echo "--fresh needs root (debootstrap, chroot)" >&2; exit 1; }
source scripts/deps.sh
install_missing debootstrap
store=$PWD/build-debian12
base=$store/base
root=$store/root
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

# Never delete a tree that still has something mounted in it.
unmount_all() {
    local mounted
    for mounted in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$mounted" || umount -l "$mounted"
    done
}
remove_root() {
    unmount_all
    if awk -v r="$root/" 'index($2, r) == 1' /proc/mounts | grep -q .; then
        echo "still mounted under $root: not removing it" >&2
        return 1
    fi
    rm -rf "$root"
}
trap 'rm -rf "$unpacked"; unmount_all' EXIT

if [ ! -x "$base/usr/bin/apt-get" ]; then
    echo "== debootstrap bookworm (once; kept in $base)"
    rm -rf "$base"
    mkdir -p "$store"
    debootstrap --variant=minbase bookworm "$base" "$mirror" >"$store/debootstrap.log" 2>&1 \
        || { tail -n 20 "$store/debootstrap.log"; echo "debootstrap failed" >&2; exit 1; }
fi
remove_root || exit 1
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

echo "== apt install ./$(basename "$deb") on a fresh Debian 12"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq || fail "apt-get update"
# Without recommends: what the tool needs to start must be in Depends.
in_root apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" >"$store/install.log" 2>&1
status=$?
grep -E "^(The following NEW packages|[0-9]+ upgraded|Setting up qx284-config)" "$store/install.log"
[ "$status" -eq 0 ] && ok "apt install --no-install-recommends ./$(basename "$deb")" \
    || { tail -n 30 "$store/install.log"; fail "apt install (log: $store/install.log)"; finish; }
in_root dpkg -s qx284-config | grep -E "^(Status|Version)"

# What the tool loads, before anything else is installed: the binaries and the X11 platform.
for object in /usr/bin/qx284-config /usr/bin/qx284 /usr/bin/radiosim \
    /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so; do
    if [ ! -e "$root$object" ]; then fail "no $object"; continue; fi
    missing=$(in_root ldd "$object" 2>&1 | grep "not found")
    [ -z "$missing" ] && ok "$object finds every library" || fail "$object: $missing"
done
in_root radiosim --help >/dev/null && ok "radiosim runs" || fail "radiosim --help"
in_root qx284 --version >/dev/null && ok "qx284 runs" || fail "qx284 --version"
# The fonts the window is laid out with, as the package alone brought them.
for font in Carlito-Regular.ttf DejaVuSans.ttf DejaVuSansCondensed-Bold.ttf DejaVuSansMono.ttf; do
    found=$(in_root find /usr/share/fonts -name "$font" | head -n 1)
    [ -n "$found" ] && ok "font $found" || fail "no font $font"
done

echo "== starting it from the desktop menu, as a normal user, under Xvfb"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils x11-apps netpbm \
    libglib2.0-bin >"$store/harness.log" 2>&1 || { fail "installing Xvfb (log: $store/harness.log)"; finish; }
in_root useradd -m -s /bin/bash tecnico
cat >"$root/tmp/desktop-start.sh" <<'INNER'
#!/bin/sh
# Runs as the user: a display, the tool started through its desktop entry, its window found.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
xvfb=$!
for i in $(seq 50); do [ -s /tmp/display ] && break; sleep 0.2; done
export DISPLAY=:$(cat /tmp/display)
gio launch /usr/share/applications/qx284-config.desktop >/tmp/tool.log 2>&1 &
window=""
for i in $(seq 60); do
    window=$(xwininfo -root -tree | awk '/"BRENTOLA/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.5
done
sleep 2
xwininfo -root -tree | grep -E '"(BRENTOLA|QX284)' | head -n 3
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >/tmp/screen.png 2>/dev/null
# The tool was started by the desktop launcher: its window names its process.
if [ -n "$window" ]; then
    pid=$(xprop -id "$window" _NET_WM_PID | awk '{ print $3 }')
    echo "window $window, process $pid: $(tr '\0' ' ' </proc/"$pid"/cmdline)"
    kill "$pid"
fi
kill "$xvfb"
wait 2>/dev/null
cat /tmp/tool.log
[ -n "$window" ]
INNER
chmod 0755 "$root/tmp/desktop-start.sh"
in_root setpriv --reuid=tecnico --regid=tecnico --init-groups env HOME=/home/tecnico USER=tecnico \
    /tmp/desktop-start.sh
[ $? -eq 0 ] && ok "the tool's window opened from its desktop entry" || fail "no window from the desktop entry"
cp "$root/tmp/screen.png" "$store/screen.png" 2>/dev/null && echo "screenshot: $store/screen.png"

# Keep the installed system only when something failed, to look into.
if [ "$failures" -eq 0 ]; then remove_root; else unmount_all; echo "kept for a look: $root"; fi
finish
