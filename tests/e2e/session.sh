# Shared by the end-to-end tests: a private X desktop (Xvfb with openbox), the editor started in it,
# and the few user actions and checks the tests are written in. Source it, then call e2e_begin.

set -euo pipefail

E2E_CAPTION='Kleine Textverarbeitung zur Demo'
# Seconds any single expected event may take before the test fails: a bound for a hang, far above
# what a step takes on a loaded machine, never a measure of speed.
E2E_WAIT=${E2E_WAIT:-30}

e2e_log() { printf '[%s] %s\n' "$(date +%T.%3N)" "$*" >&2; }

e2e_fail()
{
    e2e_log "FAIL: $*"
    if [ -n "${e2e_kleintext_pid:-}" ] && ! kill -0 "$e2e_kleintext_pid" 2>/dev/null; then
        e2e_log "(kleintext is no longer running)"
    fi
    e2e_failed=1
    # What the screen showed at the failure is the first thing to look at.
    [ -n "${DISPLAY:-}" ] && e2e_screenshot "$(basename "$0" .sh)-failure" || true
    exit 1
}

# Runs "$@" until it succeeds, for at most $1 seconds.
e2e_until()
{
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

e2e_cleanup()
{
    local status=$?
    set +e
    # Children first, then the X server, so none of them sees the display vanish under it; the bus last.
    for pid in ${e2e_kleintext_pid:-} ${e2e_extra_pids[@]+"${e2e_extra_pids[@]}"} ${e2e_wm_pid:-} ${e2e_x_pid:-} \
        ${e2e_bus_pid:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [ "$status" -ne 0 ] || [ -n "${e2e_failed:-}" ]; then
        for log in "$e2e_dir"/*.log; do
            [ -s "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; } >&2
        done
    fi
    rm -rf "$e2e_dir"
    exit "$status"
}

# e2e_begin KLEINTEXT: a private folder, HOME and temp folder, a session bus, an X server on a free
# display (its screen E2E_SCREEN pixels, 1600x900 unless set) and the window manager on it. Everything is torn down when the script ends, however it ends.
e2e_begin()
{
    e2e_program=$1
    [ -x "$e2e_program" ] || { echo "not an executable: $e2e_program" >&2; exit 1; }
    e2e_dir=$(mktemp -d "${TMPDIR:-/tmp}/kleintext-e2e.XXXXXX")
    e2e_extra_pids=()
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$e2e_dir/home" "$e2e_dir/tmp" "$e2e_dir/runtime" "$e2e_dir/work"
    chmod 700 "$e2e_dir/runtime"
    export HOME=$e2e_dir/home TMPDIR=$e2e_dir/tmp XDG_RUNTIME_DIR=$e2e_dir/runtime
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_ACCESSIBILITY=0
    # Nothing of the desktop this runs from, if any, may leak in: not its display, not its session,
    # not its scaling, style or theme (the toolbar is clicked where the design puts it).
    unset DISPLAY QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS XAUTHORITY \
        QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
        QT_FONT_DPI QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP
    e2e_work=$e2e_dir/work

    # A desktop session always has a session bus, so the editor gets one of its own, as
    # dbus-run-session gives. Without one, libdbus would start one itself where dbus-x11 is
    # installed, and write ~/.dbus, so what the tests see would depend on the packages installed.
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=3 3>"$e2e_dir/bus" >"$e2e_dir/dbus.log" 2>&1 &
    e2e_bus_pid=$!
    e2e_until "$E2E_WAIT" grep -q '^unix:' "$e2e_dir/bus" || e2e_fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$e2e_dir/bus")

    # -displayfd lets the server itself take the first free display number, so parallel tests never meet.
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1600x900}x24" -nolisten tcp -noreset 3>"$e2e_dir/display" \
        >"$e2e_dir/xvfb.log" 2>&1 &
    e2e_x_pid=$!
    e2e_until "$E2E_WAIT" grep -q '^[0-9]' "$e2e_dir/display" || e2e_fail "Xvfb reported no display"
    export DISPLAY=:$(head -n1 "$e2e_dir/display")

    openbox --sm-disable >"$e2e_dir/openbox.log" 2>&1 &
    e2e_wm_pid=$!
    # The window manager is ready once it announces itself on the root window.
    e2e_until "$E2E_WAIT" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
        || e2e_fail "openbox did not start"
    # The pointer rests in a corner, away from the toolbar and its tooltips.
    xdotool mousemove 0 0
    e2e_log "desktop $DISPLAY ready in $e2e_dir"
}

# Starts the editor and waits until its main window is shown; sets e2e_window. Variables set on the
# call (HOME=... e2e_start_kleintext) reach the editor alone.
e2e_start_kleintext()
{
    "$e2e_program" >"$e2e_dir/kleintext.log" 2>&1 &
    e2e_kleintext_pid=$!
    e2e_window=$(timeout "$E2E_WAIT" xdotool search --sync --onlyvisible --name "^$E2E_CAPTION\$" | head -n1) \
        || e2e_fail "no window captioned \"$E2E_CAPTION\" appeared"
    [ -n "$e2e_window" ] || e2e_fail "no window captioned \"$E2E_CAPTION\" appeared"
    e2e_until "$E2E_WAIT" e2e_is_active "$e2e_window" || e2e_fail "the main window did not get the focus"
}

e2e_kleintext_running() { kill -0 "$e2e_kleintext_pid" 2>/dev/null; }

e2e_is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# The editor's visible top-level windows besides the main window: "popup" for menus (override-redirect,
# not managed by the window manager), "dialog" for the managed ones (file dialogs, question and error
# boxes). Qt does not keep _NET_WM_WINDOW_TYPE stable when a window is shown again, so that is not used.
e2e_windows()
{
    local kind=$1 w override
    for w in $(xdotool search --onlyvisible --class '^kleintext$' 2>/dev/null); do
        [ "$w" = "${e2e_window:-}" ] && continue
        override=$(xwininfo -id "$w" 2>/dev/null | sed -n 's/.*Override Redirect State: *//p')
        case "$kind:$override" in
            popup:yes | dialog:no) echo "$w" ;;
        esac
    done
    return 0
}

e2e_hidden() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

e2e_has_window() { [ -n "$(e2e_windows "$1")" ]; }
e2e_no_window() { [ -z "$(e2e_windows "$1")" ]; }

e2e_key() { xdotool key --delay 40 "$@"; }
e2e_type() { xdotool type --delay 15 -- "$1"; }

# e2e_menu D N: opens a main menu by Alt+its access key and chooses an entry by its access key, as a
# user would, waiting for the menu to be open before the second key so that key cannot reach the text.
e2e_menu()
{
    e2e_key "alt+$1"
    e2e_until "$E2E_WAIT" e2e_has_window popup || e2e_fail "Alt+$1 opened no menu"
    e2e_key "$2"
    e2e_until "$E2E_WAIT" e2e_no_window popup || e2e_fail "the menu stayed open after '$2'"
}

# Waits for a modal window (file dialog, question box) to appear and take the focus; sets e2e_dialog.
e2e_wait_dialog()
{
    local what=$1
    e2e_until "$E2E_WAIT" e2e_has_window dialog || e2e_fail "no $what appeared"
    e2e_dialog=$(e2e_windows dialog | head -n1)
    e2e_until "$E2E_WAIT" e2e_is_active "$e2e_dialog" || e2e_fail "the $what did not get the focus"
}

e2e_window_name() { xdotool getwindowname "$1"; }

# In the file dialog e2e_dialog: type PATH into the focused file name field, replacing what it holds, and
# confirm with Return; waits until the dialog has closed.
e2e_file_dialog_enter()
{
    local path=$1
    e2e_key ctrl+a
    e2e_type "$path"
    e2e_key Return
    e2e_until "$E2E_WAIT" e2e_hidden "$e2e_dialog" || e2e_fail "the file dialog did not accept $path"
}

# After a dialog: the main window must have the focus back before the next key is meant for it.
e2e_back_in_main()
{
    e2e_until "$E2E_WAIT" e2e_no_window dialog || e2e_fail "a dialog stayed open"
    e2e_until "$E2E_WAIT" e2e_is_active "$e2e_window" || e2e_fail "the main window did not get the focus back"
    # A popup left over from the dialog (its completion list) would swallow the keys meant for the text.
    e2e_until "$E2E_WAIT" e2e_no_window popup || e2e_fail "a popup window stayed open over the main window after the dialog"
}

e2e_open()
{
    e2e_menu d f
    e2e_wait_dialog "open dialog"
    e2e_file_dialog_enter "$1"
    e2e_back_in_main
}

# Waits until FILE holds exactly the bytes of EXPECTED (a file); on timeout shows both as od dumps.
e2e_expect_file()
{
    local file=$1 expected=$2 what=$3
    if ! e2e_until "$E2E_WAIT" cmp -s "$file" "$expected"; then
        {
            echo "expected bytes:"
            od -An -c "$expected"
            echo "actual bytes of $file:"
            if [ -e "$file" ]; then od -An -c "$file"; else echo "(no file)"; fi
            cmp "$file" "$expected" || true
        } >&2
        e2e_fail "$what"
    fi
}

# Expects that the running editor leaves FILE as EXPECTED; call it after a later action has proved
# that the editor has handled the one in question.
e2e_expect_untouched()
{
    cmp -s "$1" "$2" || { od -An -c "$1" >&2; e2e_fail "$3"; }
}

# Saves a screenshot of the whole screen as PNG into the build tree's screenshot folder.
e2e_screenshot()
{
    local dir=${E2E_SCREENSHOTS:-$e2e_dir}
    mkdir -p "$dir"
    import -window root "$dir/$1.png" || e2e_fail "screenshot $1 failed"
    e2e_log "screenshot $dir/$1.png"
}
