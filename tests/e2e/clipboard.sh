#!/usr/bin/env bash
# End to end: copy and paste through the real X clipboard (xclip on the other side), by shortcut and
# by toolbar button; umlauts stay intact, line ends follow each side's convention.
# Usage: clipboard.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"
e2e_start_kleintext

clipboard_is() { xclip -selection clipboard -o >clipboard-now 2>/dev/null && cmp -s clipboard-now "$1"; }

expect_clipboard()
{
    if ! e2e_until "$E2E_WAIT" clipboard_is "$1"; then
        { echo "expected on the clipboard:"; od -An -c "$1"; echo "found:"; od -An -c clipboard-now; } >&2
        e2e_fail "$2"
    fi
}

# Clicks a toolbar button by its left edge in the toolbar, then takes the pointer away again so that
# no tooltip opens. The toolbar lies right below the menu bar, which takes what the window is higher
# than its designed client area.
click_button()
{
    local left=$1 height
    height=$(xwininfo -id "$e2e_window" | sed -n 's/^ *Height: *//p')
    xdotool mousemove --window "$e2e_window" $((left + 12)) $((height - 556 + 20)) click 1 mousemove 0 0
}

# A Windows-1252 document: what goes to the clipboard are the characters shown, as UTF-8 with LF.
printf 'Gr\xfc\xdfe aus K\xf6ln\r\n\xc4\xd6\xdc \xe4\xf6\xfc \xdf \x80\r\nEnde' >cp1252.txt
cp cp1252.txt cp1252-original
e2e_open "$e2e_work/cp1252.txt"

e2e_key ctrl+Home shift+Down shift+Down ctrl+c
printf 'Grüße aus Köln\nÄÖÜ äöü ß €\n' >expected
expect_clipboard expected "two lines selected with Shift+Down and copied with Ctrl+C"

e2e_key ctrl+a ctrl+c
printf 'Grüße aus Köln\nÄÖÜ äöü ß €\nEnde' >expected
expect_clipboard expected "the whole text selected with Ctrl+A and copied with Ctrl+C"

# The copy button acts on the selection made by keys; the focus stays in the text.
e2e_key ctrl+End shift+Left shift+Left shift+Left shift+Left
click_button 184
printf 'Ende' >expected
expect_clipboard expected "\"Ende\" selected by keys and copied with the toolbar button"

# Another program's text, with LF and a lone CR, pasted at the end with Ctrl+V: it arrives in the
# document's code page with CR LF.
printf 'Eingefügt: äöü ÄÖÜ ß €\nzweite\rdritte\n' >pasted
xclip -selection clipboard -quiet <pasted >"$e2e_dir/xclip.log" 2>&1 &
e2e_extra_pids+=($!)
expect_clipboard pasted "xclip did not take the clipboard"
e2e_key ctrl+End ctrl+v
e2e_menu d s
{ cat cp1252-original; printf 'Eingef\xfcgt: \xe4\xf6\xfc \xc4\xd6\xdc \xdf \x80\r\nzweite\r\ndritte\r\n'; } >expected
e2e_expect_file cp1252.txt expected "text pasted with Ctrl+V was not saved as Windows-1252 with CR LF"

# The same text pasted with the toolbar button over the whole of a new document: saved as UTF-8.
e2e_menu d n
e2e_key ctrl+a
click_button 216
e2e_menu d s
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$e2e_work/new.txt"
e2e_back_in_main
printf 'Eingefügt: äöü ÄÖÜ ß €\r\nzweite\r\ndritte\r\n' >expected
e2e_expect_file new.txt expected "text pasted with the toolbar button into a new document was not saved as UTF-8 with CR LF"
e2e_screenshot clipboard
e2e_log "passed"
