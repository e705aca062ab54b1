#!/usr/bin/env bash
# End to end: a session in a fresh home folder that opens and cancels every dialog the editor has
# (open, save, the overwrite question, the error box), saves and ends leaves exactly the file it saved
# there: no settings of its own, none of Qt's shared ones (QtProject.conf), no cache.
# Usage: home.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"

# The desktop keeps its own HOME (openbox writes its log there); the editor gets one of its own, and
# every XDG folder defaults to it.
fresh=$e2e_dir/fresh-home
mkdir "$fresh"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_DIRS XDG_DATA_DIRS
HOME=$fresh e2e_start_kleintext

e2e_menu d f
e2e_wait_dialog "open dialog"
e2e_key Escape
e2e_back_in_main

e2e_type "Brief"
e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_key Escape
e2e_back_in_main

e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$fresh/brief.txt"
e2e_back_in_main
printf 'Brief' >expected
e2e_expect_file "$fresh/brief.txt" expected "Save As did not write the typed text"

e2e_menu d u
e2e_wait_dialog "save dialog"
e2e_file_dialog_enter "$fresh/brief.txt"
e2e_wait_dialog "overwrite question"
e2e_key alt+n
e2e_back_in_main

e2e_menu d f
e2e_wait_dialog "open dialog"
e2e_file_dialog_enter "$fresh/fehlt.txt"
e2e_wait_dialog "error box"
e2e_key Return
e2e_back_in_main

e2e_type "!"
e2e_menu d s
printf 'Brief!' >expected
e2e_expect_file "$fresh/brief.txt" expected "\"&Speichern\" did not write the opened file"

e2e_key alt+F4
e2e_until "$E2E_WAIT" sh -c "! kill -0 $e2e_kleintext_pid" || e2e_fail "the program did not end after Alt+F4"
status=0
wait "$e2e_kleintext_pid" || status=$?
e2e_kleintext_pid=
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"

left=$(cd "$fresh" && find . -mindepth 1 | sort)
[ "$left" = "./brief.txt" ] || e2e_fail "the home folder holds more than the saved file:"$'\n'"$left"
e2e_log "passed"
