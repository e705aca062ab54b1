#!/usr/bin/env bash
# End to end: text another program offers under each X target Qt's edit fields take, pasted from
# CLIPBOARD by Ctrl+V and from PRIMARY by the middle button into a UTF-8 and a Windows-1252 text and
# saved; only a picture on offer pastes nothing; a copied text is read back under each target.
# Usage: clipformats.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"
e2e_start_kleintext

# Each row offers its bytes under one target; the two last columns are the bytes a paste adds to the
# file, saved as UTF-8 and as Windows-1252. Every row breaks a line by a lone LF, a lone CR and CR LF.
# text/plain without a charset is UTF-8 to Qt, as in its edit fields: a byte that is not UTF-8 becomes
# U+FFFD. STRING is Latin-1. "ł" is a character Windows-1252 lacks, so it is saved there as "?". One NUL
# at the end of UTF8_STRING is dropped, as Qt drops it; another NUL is pasted as a space.
rows=(
    'text/plain;charset=utf-8|[1] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\nLF\rCR\r\n|[1] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\r\nLF\r\nCR\r\n|[1] Stra\xdfe \x80 ?\r\nLF\r\nCR\r\n'
    'text/plain|[2] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\nLF\rCR\r\n|[2] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\r\nLF\r\nCR\r\n|[2] Stra\xdfe \x80 ?\r\nLF\r\nCR\r\n'
    'text/plain|[3] Stra\xdfe\nLF\rCR\r\n|[3] Stra\xef\xbf\xbde\r\nLF\r\nCR\r\n|[3] Stra?e\r\nLF\r\nCR\r\n'
    'UTF8_STRING|[4] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\nLF\rCR\r\n|[4] Stra\xc3\x9fe \xe2\x82\xac \xc5\x82\r\nLF\r\nCR\r\n|[4] Stra\xdfe \x80 ?\r\nLF\r\nCR\r\n'
    'STRING|[5] Stra\xdfe \xb5\nLF\rCR\r\n|[5] Stra\xc3\x9fe \xc2\xb5\r\nLF\r\nCR\r\n|[5] Stra\xdfe \xb5\r\nLF\r\nCR\r\n'
    'UTF8_STRING|[7] \xc3\xa4\0z\nLF\rCR\r\n\0|[7] \xc3\xa4 z\r\nLF\r\nCR\r\n|[7] \xe4 z\r\nLF\r\nCR\r\n'
)
failures=()

# offer SELECTION TARGET FILE: another program owns the selection with FILE's bytes under TARGET alone,
# once what the selection gives under that target is those bytes.
offer()
{
    local selection=$1 target=$2 bytes=$3
    xclip -quiet -selection "$selection" -t "$target" -i "$bytes" >/dev/null 2>>"$e2e_dir/xclip.log" &
    e2e_extra_pids+=($!)
    e2e_until "$E2E_WAIT" sh -c 'xclip -o -selection "$1" -t "$2" | cmp -s - "$3"' sh "$selection" "$target" "$bytes" \
        || e2e_fail "xclip did not take $selection under $target"
}

# middle_click_at_end [CLICKS]: the middle button pastes where it is clicked: low in the editing area,
# right of the short lines, which is after the last character while the text fits the area. The editing
# area lies between the toolbar (41 pixels below the menu bar) and the status bar (19 pixels).
middle_click_at_end()
{
    local height
    height=$(xwininfo -id "$e2e_window" | sed -n 's/^ *Height: *//p')
    xdotool mousemove --window "$e2e_window" 900 $((height - 19 - 40)) click --repeat "${1:-1}" --delay 30 2 mousemove 0 0
}

# check ROW FILE EXPECTED: waits for FILE to hold EXPECTED's bytes; a row that fails is reported with
# both dumps, and the rows after it go on from the file as it is.
check()
{
    local row=$1 file=$2 expected=$3
    if e2e_until "$E2E_WAIT" cmp -s "$file" "$expected"; then
        e2e_log "ok: $row"
    else
        { echo "FAIL: $row; expected:"; od -An -c "$expected"; echo "saved:"; od -An -c "$file"; } >&2
        failures+=("$row")
        cp "$file" "$expected"
    fi
}

# paste_row FILE COLUMN SELECTION ROW: offers the row's bytes on SELECTION, pastes them at the end of the
# open text FILE, saves and checks; COLUMN 3 is what a UTF-8 text saves, 4 what a Windows-1252 text does.
paste_row()
{
    local file=$1 column=$2 selection=$3 row=$4 target=${4%%|*}
    printf '%b' "$(cut -d'|' -f2 <<<"$row")" >offered
    offer "$selection" "$target" offered
    if [ "$selection" = primary ]; then
        middle_click_at_end
    else
        e2e_key ctrl+End ctrl+v
    fi
    e2e_menu d s
    printf '%b' "$(cut -d'|' -f"$column" <<<"$row")" >>expected
    check "$target $(head -c3 offered) on $selection into $file" "$file" expected
}

# paste_rows FILE COLUMN: every row into the open text FILE, first from PRIMARY by the middle button
# (while the text is short enough for a click below it to land at its end), then from CLIPBOARD.
paste_rows()
{
    local file=$1 column=$2 row
    cp "$file" expected
    for row in "${rows[@]}"; do
        paste_row "$file" "$column" primary "$row"
    done

    # Two quick clicks of the middle button paste twice, though Qt makes the second a double click.
    printf '[6]' >offered
    offer primary UTF8_STRING offered
    middle_click_at_end 2
    e2e_menu d s
    printf '[6][6]' >>expected
    check "two quick middle-button clicks into $file" "$file" expected

    # Only a picture on offer: nothing is pasted, and a selection stays. The character typed after
    # shows where the caret was.
    printf '\x89PNG\r\n\x1a\n' >picture.png
    offer primary image/png picture.png
    middle_click_at_end
    e2e_type '!'
    e2e_menu d s
    printf '!' >>expected
    check "a picture alone on primary into $file" "$file" expected

    for row in "${rows[@]}"; do
        paste_row "$file" "$column" clipboard "$row"
    done
    e2e_key ctrl+End shift+Left
    offer clipboard image/png picture.png
    e2e_key ctrl+v ctrl+End
    e2e_type '#'
    e2e_menu d s
    printf '#' >>expected
    check "a picture alone on clipboard over a selection in $file" "$file" expected
}

printf 'UTF-8: \xc3\xa4\r\n' >utf8.txt
e2e_open "$e2e_work/utf8.txt"
paste_rows utf8.txt 3

printf 'Windows-1252: \xe4\r\n' >cp1252.txt
e2e_open "$e2e_work/cp1252.txt"
paste_rows cp1252.txt 4
e2e_screenshot clipformats

# Out: a Windows-1252 text copied with Ctrl+C, on CLIPBOARD, and selected, on PRIMARY, is offered under
# each target, with LF; as STRING in Latin-1, which has no euro sign.
printf 'Gr\xfc\xdfe \x80 \xb5\r\nzwei' >out.txt
e2e_open "$e2e_work/out.txt"
e2e_key ctrl+a ctrl+c
out_is() { xclip -o -selection "$1" -t "$2" >out-now 2>/dev/null && cmp -s out-now "$3"; }
targets_list() { xclip -o -selection "$1" -t TARGETS 2>/dev/null | grep -qxF "$2"; }
printf 'Gr\xc3\xbc\xc3\x9fe \xe2\x82\xac \xc2\xb5\nzwei' >utf8-out
printf 'Gr\xfc\xdfe ? \xb5\nzwei' >latin1-out
for selection in clipboard primary; do
    for target in 'text/plain;charset=utf-8' text/plain UTF8_STRING STRING; do
        expected=utf8-out
        [ "$target" = STRING ] && expected=latin1-out
        if ! e2e_until "$E2E_WAIT" targets_list "$selection" "$target"; then
            echo "FAIL: TARGETS of $selection does not list $target:" >&2
            xclip -o -selection "$selection" -t TARGETS >&2 || true
            failures+=("$target listed on $selection")
        elif e2e_until "$E2E_WAIT" out_is "$selection" "$target" "$expected"; then
            e2e_log "ok: copied text under $target on $selection"
        else
            { echo "FAIL: $target on $selection; expected:"; od -An -c "$expected"; echo "given:"; od -An -c out-now; } >&2
            failures+=("copied text under $target on $selection")
        fi
    done
done

[ ${#failures[@]} -eq 0 ] || e2e_fail "${#failures[@]} rows failed: $(printf '%s; ' "${failures[@]}")"
e2e_log "passed"
