#!/usr/bin/env bash
# End to end: Orca reads the editing area of a file opened in UTF-8 and in Windows-1252: each whole
# line on focus and with Down and Up, characters by Right and Left, and a typed character.
# Usage: screenreader.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_begin "$1"
cd "$e2e_work"

# Orca speaks through a server of the test's own (screenreader/speechlog.py), which writes each
# utterance to a log instead of a synthesizer. Orca refuses to start beside another Orca of the
# same user, so a desktop's own screen reader fails the test rather than being replaced.
command -v orca >/dev/null || e2e_fail "Orca is not installed (Debian package orca, scripts/deps/e2e.txt)"
if pgrep -u "$(id -u)" -x orca >/dev/null; then
    e2e_fail "another Orca of this user is running; this test needs to start its own"
fi
speech=$e2e_dir/speech.log
: >"$speech"
mkdir -p "$e2e_dir/orca"
# Echo of typed characters comes from the editing area's insertion events, not from the keys.
cat >"$e2e_dir/orca/user-settings.conf" <<'EOF'
{"general": {"speechServerFactory": "speechlog", "enableSpeech": true, "enableBraille": false,
             "enableSound": false, "enableKeyEcho": false, "enableEchoByCharacter": true},
 "profiles": {"default": {"profile": ["Default", "default"]}}, "pronunciations": {}, "keybindings": {}}
EOF
debug=()
[ -n "${E2E_ORCA_DEBUG:-}" ] && debug=(--debug-file "$e2e_dir/orca-debug.log")
KLEINTEXT_SPEECH_LOG=$speech PYTHONPATH=$here/screenreader orca -u "$e2e_dir/orca" "${debug[@]}" \
    >"$e2e_dir/orca.log" 2>&1 &
orca_pid=$!
# Orca's own cleanup can outlast the others'; it is ended first, and killed if it does not end.
stop_orca()
{
    kill "$orca_pid" 2>/dev/null || return 0
    for _ in $(seq 100); do kill -0 "$orca_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$orca_pid" 2>/dev/null || true
    wait "$orca_pid" 2>/dev/null || true
}
trap 'status=$?; stop_orca; set +e; (exit $status); e2e_cleanup' EXIT

# Lines of the speech log after line $1, the kind of utterance a tab before its text.
said_since() { tail -n +$(($1 + 1)) "$speech"; }
heard() { wc -l <"$speech"; }

# expect_said MARK KIND PREFIX EXPECTED WHAT: waits until Orca has said, after log line MARK, an
# utterance of KIND that starts with PREFIX, then requires it to be EXPECTED.
expect_said()
{
    local mark=$1 kind=$2 prefix=$3 expected=$4 what=$5 line
    if ! e2e_until "$E2E_WAIT" sh -c 'tail -n +$(('"$mark"' + 1)) "$1" | grep -qF -- "$2"' sh "$speech" \
        "$kind	$prefix"; then
        said_since "$mark" >&2
        e2e_fail "$what: Orca said nothing that starts with \"$prefix\""
    fi
    line=$(said_since "$mark" | grep -F -- "$kind	$prefix" | head -n1)
    [ "$line" = "$kind	$expected" ] || { said_since "$mark" >&2; e2e_fail "$what: Orca said \"${line#*	}\", not \"$expected\""; }
}

# A key and the one character Orca says for the caret's move.
expect_character()
{
    local key=$1 expected=$2 what=$3 mark
    mark=$(heard)
    e2e_key "$key"
    expect_said "$mark" character "" "$expected" "$what"
}

e2e_until "$E2E_WAIT" grep -q . "$speech" || e2e_fail "Orca did not start: $(cat "$e2e_dir/orca.log")"
# Orca has enabled accessibility on the bus by now, so the program joins it at start, as on a desktop.
unset QT_ACCESSIBILITY
mark=$(heard)
e2e_start_kleintext
expect_said "$mark" speak "$E2E_CAPTION" "$E2E_CAPTION frame." "the main window"

# The sharp s is typed by a key bound to it for good, so no remapping races with the program's reading
# of the keyboard map (see typing.sh).
spare=$(xmodmap -pke | awk 'NF == 3 { print $2 }' | tail -1)
xmodmap -e "keycode $spare = ssharp" || e2e_fail "xmodmap could not bind ß to a spare key"

# Opens a file through the menu opened by a click: Qt's bridge hands every key to Orca first and
# delivers it when Orca is done, so the Alt of Alt+D could reach the menu that Alt+D had already
# opened (shortcuts act at once) and close it. A key at a time, each once the last is seen, is safe.
# The name is typed alone, for the dialog opens in the working folder: a path through the shared /tmp
# would have the dialog list /tmp and watch it on after it closes (it is kept for the next time), and
# each folder other tests make or remove there would send Orca events that kept it from the text.
open_file()
{
    xdotool mousemove --window "$e2e_window" 20 10 click 1 mousemove 0 0 # "Datei", the menu bar's first
    e2e_until "$E2E_WAIT" e2e_has_window popup || e2e_fail "a click on \"Datei\" opened no menu"
    e2e_key f
    e2e_wait_dialog "open dialog"
    e2e_file_dialog_enter "$1"
    e2e_back_in_main
}

first='Grüße € „Köln“ äöü' second='Zweite Zeile mit Öl'
printf '%s\r\n%s' "$first" "$second" >utf8.txt
printf 'Gr\xfc\xdfe \x80 \x84K\xf6ln\x93 \xe4\xf6\xfc\r\nZweite Zeile mit \xd6l' >cp1252.txt
for file in utf8.txt cp1252.txt; do
    mark=$(heard)
    open_file "$file"
    expect_said "$mark" speak "Grüße" "$first." "$file, the line at the caret when the editing area takes the focus"
    mark=$(heard)
    e2e_key Down
    expect_said "$mark" speak "Zweite" "$second" "$file, the line Down goes to"
    mark=$(heard)
    e2e_key Up
    expect_said "$mark" speak "Grüße" "$first" "$file, the line Up goes to"
    expect_character Right r "$file, Right from the line's start"
    expect_character Right ü "$file, Right onto ü"
    expect_character Right ß "$file, Right onto ß"
    expect_character Left ü "$file, Left back onto ü"
    mark=$(heard)
    e2e_key ssharp
    expect_said "$mark" character "" "ß" "$file, the typed ß"
done
e2e_log "passed"
