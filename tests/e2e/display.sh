#!/usr/bin/env bash
# End to end: without a display the editor ends at once with one German line and status 1, whether
# none is named or the one named cannot be reached (a stale DISPLAY); no abort, no core.
# Usage: display.sh KLEINTEXT
set -euo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kleintext-display.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
ulimit -c unlimited

# A display number no server answers on.
stale=97
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do
    stale=$((stale + 1))
done

failures=0
# expect NAME EXPECTED-LINE VARIABLE=VALUE...
expect()
{
    local name=$1 line=$2 status=0
    shift 2
    env "$@" timeout 20 "$program" >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne 1 ] || [ -s "$work/out" ] || [ "$(cat "$work/err")" != "$line" ] \
        || compgen -G "$work/core*" >/dev/null; then
        echo "FAIL: $name: status $status (1 expected), standard error:" >&2
        cat "$work/err" >&2
        ls "$work" >&2
        failures=$((failures + 1))
    fi
}
expect "no display named" "kleintext: Keine grafische Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind leer)." \
    DISPLAY=
expect "stale DISPLAY" "kleintext: Keine grafische Anzeige gefunden (DISPLAY=:$stale ist nicht erreichbar)." \
    DISPLAY=:$stale
expect "stale DISPLAY and WAYLAND_DISPLAY" \
    "kleintext: Keine grafische Anzeige gefunden (DISPLAY=:$stale und WAYLAND_DISPLAY=kleintext-fehlt sind nicht erreichbar)." \
    DISPLAY=:$stale WAYLAND_DISPLAY=kleintext-fehlt
[ "$failures" -eq 0 ] || exit 1
echo "passed"
