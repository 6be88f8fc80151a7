#!/usr/bin/env bash
# Opens serial devices as an unprivileged user, as a technician's account would, and checks
# what the error box says: the system's words, the device's group and the command to join it;
# then that joining the group is indeed what lets the port open.
# A lock that a program now gone left for the device (one killed while it had the port open)
# is removed first; when a running program holds the device, the test says so and skips.
# Usage: port-permission.sh OPENPORT_HELPER [stale-lock | live-lock]   (exit 77: skipped)
#   stale-lock  the device comes with the lock of a root program killed while it had it open
#   live-lock   a root program has the device open all along: the test must skip
set -uo pipefail
helper=$1
mode=${2:-}
export LC_ALL=C.UTF-8
user=nobody

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! getent group dialout >/dev/null \
    || ! getent passwd "$user" >/dev/null; then
    echo "skipped: needs root, setpriv (util-linux), the group dialout and the user $user"
    exit 77
fi
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" "$@"; }

failures=0
expect() { # description, output, expected text
    if [[ "$2" == *"$3"* ]]; then
        echo "ok   - $1"
    else
        echo "FAIL - $1: expected to see"; echo "       $3"; echo "     in:"; echo "$2" | sed 's/^/       /'
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
chmod 0755 "$work"
# The build may sit in a folder only root can enter (root's home, a folder made by mktemp -d):
# the user runs a copy of the helper from the test's own folder.
cp "$helper" "$work/openport"
chmod 0755 "$work/openport"
helper=$work/openport
# Helpers that run until their input closes: name, then the command. The first line of
# their output goes into $line.
declare -A pid input
start() {
    local name=$1
    shift
    mkfifo "$work/$name.in"
    # Without the other helpers' inputs: each must end when its own input closes.
    (
        for fd in "${input[@]}"; do exec {fd}>&-; done
        exec "$@"
    ) <"$work/$name.in" >"$work/$name.out" &
    pid[$name]=$!
    local fd
    exec {fd}>"$work/$name.in"
    input[$name]=$fd
    for _ in $(seq 100); do [ -s "$work/$name.out" ] && break; sleep 0.1; done
    line=$(head -n 1 "$work/$name.out")
}
stop() {
    local fd=${input[$1]}
    exec {fd}>&-
    wait "${pid[$1]}" 2>/dev/null
    unset "pid[$1]" "input[$1]"
    rm -f "$work/$1.in"
}
finish() {
    for name in "${!pid[@]}"; do stop "$name"; done
    rm -rf "$work"
}
trap finish EXIT

if [ "$mode" = stale-lock ]; then
    # As the tool killed by SIGKILL leaves it: a root-owned lock for a pseudo-terminal that is
    # then freed, and taken again by the next program that asks for one, this test.
    for _ in 1 2 3 4 5; do
        start old "$helper" hold dialout
        old=$line
        start keeper "$helper" keep "$old"
        [ "$line" = aberta ] || { echo "FAIL - root could not open $old: $line"; exit 1; }
        kill -KILL "${pid[keeper]}"
        stop keeper
        stop old
        start hold "$helper" hold dialout
        pty=$line
        [ "$pty" = "$old" ] && break
        "$helper" unlock "$old" >/dev/null # another program took it in between
        stop hold
    done
    [ "$pty" = "$old" ] || { echo "skipped: no pseudo-terminal came back to the test"; exit 77; }
    out=$(as_user --groups=dialout "$helper" open "$pty")
    lock="/run/lock/LCK..${pty#/dev/}"
    lock=${lock//pts\//pts_}
    if [[ "$out" != *"Permission error while locking the device"* ]] && [ ! -e "$lock" ]; then
        # Every test program clears stale locks as it starts: one running alongside took it.
        echo "note - the stale lock was cleared by a test program running alongside"
    else
        expect "a killed root program's lock blocks the port for others" "$out" \
            "Permission error while locking the device"
    fi
else
    start hold "$helper" hold dialout
    pty=$line
fi
[ -n "$pty" ] || { echo "FAIL - no pseudo-terminal"; exit 1; }
ls -l "$pty"
if [ "$mode" = live-lock ]; then
    start keeper "$helper" keep "$pty"
    [ "$line" = aberta ] || { echo "FAIL - root could not open $pty: $line"; exit 1; }
fi

out=$("$helper" unlock "$pty")
case $? in
0) [ -z "$out" ] || echo "$out" ;;
77) echo "skipped: $out"; exit 77 ;;
*) echo "FAIL - clearing the locks of $pty: $out"; exit 1 ;;
esac

out=$(as_user --clear-groups "$helper" open "$pty")
expect "outside the group: refused in the system's words" "$out" \
    "Não foi possível abrir a porta $pty: Permission denied"
expect "outside the group: names the device's group" "$out" \
    "não tem permissão para usar $pty, que pertence ao grupo \"dialout\""
expect "outside the group: the command to join it" "$out" "sudo usermod -aG dialout $user"

out=$(as_user --groups=dialout "$helper" open "$pty")
expect "in the group: the port opens" "$out" "aberta"

# A device whose group may not open it (or is root): joining would not help.
dir=$(mktemp -d)
chmod 0755 "$dir"
mknod "$dir/ttyQX0" c 1 3 2>/dev/null || : >"$dir/ttyQX0"
chown root:root "$dir/ttyQX0"
chmod 0600 "$dir/ttyQX0"
out=$(as_user --clear-groups "$helper" open "$dir/ttyQX0")
expect "group may not open it: ask the administrator" "$out" \
    "não tem permissão para usar $dir/ttyQX0 (dono: root, grupo: root). Peça acesso ao administrador do sistema"
if [[ "$out" == *usermod* ]]; then
    echo "FAIL - group may not open it: must not advise joining a group"; failures=$((failures + 1))
fi
rm -rf "$dir"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all permission checks passed"
