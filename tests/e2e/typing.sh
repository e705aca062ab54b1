#!/usr/bin/env bash
# End to end: characters beyond the Basic Multilingual Plane typed as X key events, as emoji pickers
# type them, go into a UTF-8 text whole and into a Windows-1252 text as "?", one for each character.
# Usage: typing.sh KLEINTEXT
source "$(dirname "$0")/session.sh"
e2e_begin "$1"
cd "$e2e_work"
e2e_start_kleintext

# xdotool types a character the keyboard lacks by binding it to a spare key just for the press. The
# program reads the keyboard map once told of a change, and on a busy machine it read the map after
# xdotool had taken the binding back, so that key typed nothing. Bound here first, for good, the keys
# are found in the map as a layout that has them would have them; the keys pressed are the same.
spare=($(xmodmap -pke | awk 'NF == 3 { print $2 }' | tail -2))
xmodmap -e "keycode ${spare[0]} = U1F600" -e "keycode ${spare[1]} = U1D11E" \
    || e2e_fail "xmodmap could not bind the two characters to spare keys"

printf 'Anfang\r\n' >utf8.txt
e2e_open "$e2e_work/utf8.txt"
e2e_key ctrl+End
e2e_type 'a😀b𝄞c'
e2e_menu d s
printf 'Anfang\r\na\xf0\x9f\x98\x80b\xf0\x9d\x84\x9ec' >expected
e2e_expect_file utf8.txt expected "characters beyond the BMP typed into a UTF-8 text were not saved whole"

# Not valid UTF-8, so the text is Windows-1252; the euro sign it holds stays its one byte.
printf 'Gr\xfc\xdfe \x80\r\n' >cp1252.txt
cp cp1252.txt cp1252-original
e2e_open "$e2e_work/cp1252.txt"
e2e_key ctrl+End
e2e_type 'a😀b𝄞c'
e2e_menu d s
{ cat cp1252-original; printf 'a?b?c'; } >expected
e2e_expect_file cp1252.txt expected "characters beyond the BMP typed into a Windows-1252 text were not saved as one \"?\" each"
e2e_screenshot typing
e2e_log "passed"
