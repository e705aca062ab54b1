#!/usr/bin/env bash
# End to end: start-up, typing without a click, the file menu by Alt+D, Ctrl+Z, "&Beenden" and Alt+F4.
# Usage: startup.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"

e2e_start_kleintext
e2e_log "main window $e2e_window is up and has the focus"

# No click: the focus is in the editing area from the start. Ctrl+Z chooses the empty menu entry,
# so the typed text stays. The save below shows both.
e2e_type "Hallo Welt"
e2e_key Return
e2e_type "zweite Zeile"
e2e_key ctrl+z

# Alt+D opens the file menu as a popup of the editor's own.
e2e_key alt+d
e2e_until "$E2E_WAIT" e2e_has_window popup || e2e_fail "Alt+D opened no menu"
e2e_screenshot startup-menu
e2e_key Escape
e2e_until "$E2E_WAIT" e2e_no_window popup || e2e_fail "Escape did not close the menu"
# The first Escape leaves the menu bar selected, as on any desktop; the second returns to the text.
e2e_key Escape

# "&Speichern" on a document that never had a name asks for one.
e2e_menu d s
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$e2e_work/typed.txt"
e2e_back_in_main
printf 'Hallo Welt\r\nzweite Zeile' >expected-typed
e2e_expect_file typed.txt expected-typed "typing without a click, then Ctrl+Z, did not save as the typed text"
e2e_screenshot startup

# "&Beenden" carries no command. Typing and "&Speichern" after it prove that the editor handled it
# and lives on; a named document is saved without a dialog.
e2e_menu d b
e2e_kleintext_running || e2e_fail "\"&Beenden\" ended the program"
e2e_type "!"
e2e_menu d s
printf 'Hallo Welt\r\nzweite Zeile!' >expected-typed
e2e_expect_file typed.txt expected-typed "\"&Speichern\" after \"&Beenden\" did not write the text"
e2e_has_window dialog && e2e_fail "\"&Speichern\" of a named document opened a dialog"

# "&Neu": the text is one space, and the untitled document is saved through the dialog again.
e2e_menu d n
e2e_menu d s
e2e_wait_dialog "save dialog after \"&Neu\""
e2e_file_dialog_enter "$e2e_work/new.txt"
e2e_back_in_main
printf ' ' >expected-new
e2e_expect_file new.txt expected-new "\"&Neu\" then \"&Speichern\" did not write one space"

# Changed text, then Alt+F4: the process ends at once, asks nothing, writes nothing.
e2e_type "verworfen"
e2e_key alt+F4
# How soon it ends depends on the machine's load; that it ends without a question does not.
deadline=$((SECONDS + E2E_WAIT))
while e2e_kleintext_running; do
    e2e_has_window dialog && e2e_fail "closing asked a question: $(e2e_window_name "$(e2e_windows dialog | head -n1)")"
    ((SECONDS <= deadline)) || e2e_fail "the program was still running $E2E_WAIT s after Alt+F4"
    sleep 0.05
done
status=0
wait "$e2e_kleintext_pid" || status=$?
e2e_kleintext_pid=
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status after Alt+F4"
e2e_expect_untouched new.txt expected-new "closing the window wrote the file"
e2e_expect_untouched typed.txt expected-typed "closing the window wrote the file"
if grep -q 'Übersetzung' "$e2e_dir/kleintext.log"; then
    cat "$e2e_dir/kleintext.log" >&2
    e2e_fail "Qt's or QScintilla's German translation is missing"
fi
e2e_log "passed"
