#!/usr/bin/env bash
# Starts kleintext under its own Xvfb and D-Bus session with the accessibility bus up, then lets
# atspi_check.py read it as a screen reader would. Usage: atspi-check.sh <kleintext binary>
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KLEINTEXT_ATSPI_INNER:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # Private runtime and home: the accessibility bus puts its socket there, so parallel runs never meet.
    mkdir -m 700 "$work/runtime" "$work/home"
    export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home KLEINTEXT_ATSPI_INNER=1
    exec timeout 80 dbus-run-session -- "$0" "$@"
fi

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

displayfile=$XDG_RUNTIME_DIR/display
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$displayfile" 2>/dev/null &
pids+=($!)
deadline=$((SECONDS + 30))
until [ -s "$displayfile" ] || ((SECONDS > deadline)); do sleep 0.05; done
[ -s "$displayfile" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$displayfile")

# Qt joins the accessibility bus only when it is already there at start-up, as on a desktop.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 LANG=C.UTF-8
unset QT_QPA_PLATFORM QT_ACCESSIBILITY WAYLAND_DISPLAY XDG_SESSION_TYPE

"$program" 2>"$XDG_RUNTIME_DIR/kleintext.log" &
pids+=($!)
window=$(timeout 30 xdotool search --sync --name '^Kleine Textverarbeitung zur Demo$' | head -n1)
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; exit 1; }
xdotool windowfocus --sync "$window"

status=0
/usr/bin/python3 "$here/atspi_check.py" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- kleintext stderr:"
    cat "$XDG_RUNTIME_DIR/kleintext.log"
fi
exit "$status"
