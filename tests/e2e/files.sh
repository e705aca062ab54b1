#!/usr/bin/env bash
# End to end: open through the menu and Qt's file dialog by keys, change, save, and check the bytes on
# disk; Save As onto an existing file asks, and "&Nein" leaves that file as it was; a file size limit
# ends a save with the error box, not the program.
# Usage: files.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"
e2e_start_kleintext

# Lone LF and lone CR come back as CR LF, the typed line after them.
printf 'eins\nzwei\rdrei\r\n' >breaks.txt
e2e_menu d f
e2e_wait_dialog "open dialog"
[ "$(e2e_window_name "$e2e_dialog")" = "Öffnen" ] \
    || e2e_fail "the open dialog is captioned \"$(e2e_window_name "$e2e_dialog")\", not in German"
e2e_file_dialog_enter "$e2e_work/breaks.txt"
e2e_back_in_main
e2e_key ctrl+End
e2e_type "vier"
e2e_menu d s
printf 'eins\r\nzwei\r\ndrei\r\nvier' >expected
e2e_expect_file breaks.txt expected "saving a file with lone LF and CR did not give CR LF and the typed text"
e2e_has_window dialog && e2e_fail "\"&Speichern\" after \"Ö&ffnen...\" opened a dialog"

# A Windows-1252 file (not valid UTF-8): umlauts, sharp s, euro sign and quotation marks go back to
# disk as the very bytes they were read from, around the typed text.
printf 'Gr\xfc\xdfe aus K\xf6ln\r\n\xc4\xd6\xdc \xe4\xf6\xfc \x80 \x84zitiert\x93\r\n' >cp1252.txt
cp cp1252.txt cp1252-original
e2e_open "$e2e_work/cp1252.txt"
e2e_key ctrl+Home
e2e_type "Neu: "
e2e_menu d s
{ printf 'Neu: '; cat cp1252-original; } >expected
e2e_expect_file cp1252.txt expected "the Windows-1252 file did not keep its bytes"
e2e_screenshot files

# Save As onto an existing file asks first. "&Nein", by Escape and by its access key, leaves that file
# whole; the next dialog can only open once the command before it has returned.
printf 'bleibt wie es ist\r\n' >other.txt
cp other.txt other-original
for no_key in Escape alt+n; do
    e2e_menu d u
    e2e_wait_dialog "save dialog"
    [ "$(e2e_window_name "$e2e_dialog")" = "Speichern unter" ] \
        || e2e_fail "the save dialog is captioned \"$(e2e_window_name "$e2e_dialog")\", not in German"
    e2e_expect_untouched other.txt other-original "answering \"&Nein\" overwrote the file"
    e2e_file_dialog_enter "$e2e_work/other.txt"
    e2e_wait_dialog "overwrite question"
    [ "$(e2e_window_name "$e2e_dialog")" = "Bestätigung" ] \
        || e2e_fail "the question is captioned \"$(e2e_window_name "$e2e_dialog")\", not \"Bestätigung\""
    e2e_key "$no_key"
    e2e_back_in_main
done
e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_expect_untouched other.txt other-original "answering \"&Nein\" overwrote the file"
e2e_key Escape
e2e_back_in_main

# "&Nein" kept the document's name: "&Speichern" still writes the file that was opened.
e2e_key ctrl+End
e2e_type "Ende"
e2e_menu d s
{ cat expected; printf 'Ende'; } >expected-ende
e2e_expect_file cp1252.txt expected-ende "after \"&Nein\", \"&Speichern\" did not write the opened file"
e2e_expect_untouched other.txt other-original "\"&Speichern\" after \"&Nein\" wrote the other file"

# "&Ja", the default button, overwrites.
e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$e2e_work/other.txt"
e2e_wait_dialog "overwrite question"
e2e_key Return
e2e_back_in_main
e2e_expect_file other.txt expected-ende "\"&Ja\" did not overwrite the file with the text"

# A file size limit set on the running program from outside (as ulimit -f would) stops a Save As of a
# larger text with the error box: the program lives on, and neither the file nor a temporary one stays.
head -c 1500000 /dev/urandom | base64 -w 76 >big.txt
e2e_open "$e2e_work/big.txt"
prlimit --pid "$e2e_kleintext_pid" --fsize=1048576 || e2e_fail "prlimit could not limit the program"
e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$e2e_work/big-copy.txt"
e2e_wait_dialog "error box"
e2e_kleintext_running || e2e_fail "the file size limit ended the program"
[ "$(e2e_window_name "$e2e_dialog")" = "kleintext" ] \
    || e2e_fail "the box after the limited save is captioned \"$(e2e_window_name "$e2e_dialog")\""
e2e_key Return
e2e_back_in_main
[ -e big-copy.txt ] && e2e_fail "the failed save left big-copy.txt"
ls -A | grep -q '^\.kleintext-' && e2e_fail "the failed save left a temporary file: $(ls -A)"
e2e_kleintext_running || e2e_fail "the program ended after the error box"

# Full paths typed into the dialogs for files in a folder whose name is one character, below a folder
# the dialogs have not shown: first while they show another folder, then while they show that one, as
# they do once the last file chosen in them lies there. Open takes text and other files, Save As an
# existing file.
short=$TMPDIR/texte/b
mkdir -p "$short"
printf 'kurz\r\n' >"$short/kurz.txt"
printf 'program p;\r\n' >"$short/quelle.pas"
for name in kurz.txt kurz.txt quelle.pas; do
    e2e_open "$short/$name"
done
e2e_key ctrl+End
e2e_type "end."
e2e_menu d s
printf 'program p;\r\nend.' >expected
e2e_expect_file "$short/quelle.pas" expected "the file opened by its full path in the one-character folder was not the one saved"
for round in first second; do
    e2e_menu d u
    e2e_wait_dialog "save dialog"
    e2e_file_dialog_enter "$short/neu.txt"
    if [ "$round" = second ]; then
        e2e_wait_dialog "overwrite question"
        e2e_key Return
    fi
    e2e_back_in_main
done
e2e_expect_file "$short/neu.txt" expected "Save As by the full path in the one-character folder did not write the file"
e2e_log "passed"
