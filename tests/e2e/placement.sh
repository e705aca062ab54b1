#!/usr/bin/env bash
# End to end: where the main window opens on a screen of the given size and scale, with openbox's
# frame around it. Where the designed frame fits the screen it is kept; elsewhere the whole frame is
# on the screen, each edge where it was designed or at the screen's edge, and its size kept where
# the screen is large enough.
# Usage: placement.sh KLEINTEXT WIDTHxHEIGHT SCALE
source "$(dirname "$0")/session.sh"
screen=$2
scale=$3
E2E_SCREEN=$screen e2e_begin "$1"
cd "$e2e_work"
screen_width=${screen%x*}
screen_height=${screen#*x}

# x, y, width and height of a window's client area on the screen.
client_geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# The designed place and size at this scale: the window on a screen far larger than it, with no
# window manager, so no frame, is where and as large as the design puts it.
Xvfb -displayfd 3 -screen 0 6000x4000x24 -nolisten tcp 3>"$e2e_dir/reference-display" >/dev/null 2>&1 &
e2e_extra_pids+=($!)
e2e_until "$E2E_WAIT" grep -q '^[0-9]' "$e2e_dir/reference-display" || e2e_fail "the reference Xvfb reported no display"
reference_display=:$(head -n1 "$e2e_dir/reference-display")
DISPLAY=$reference_display QT_SCALE_FACTOR=$scale "$e2e_program" >"$e2e_dir/reference.log" 2>&1 &
e2e_extra_pids+=($!)
reference=$(DISPLAY=$reference_display timeout "$E2E_WAIT" xdotool search --sync --onlyvisible \
    --name "^$E2E_CAPTION\$" | head -n1) || e2e_fail "no reference window appeared"
read -r design_x design_y design_width design_height < <(DISPLAY=$reference_display client_geometry "$reference")
e2e_log "designed at $scale: $design_x,$design_y ${design_width}x$design_height"

QT_SCALE_FACTOR=$scale e2e_start_kleintext
# The frame is openbox's: its extents are set once the window is managed.
e2e_until "$E2E_WAIT" sh -c "xprop -id $e2e_window _NET_FRAME_EXTENTS | grep -q ' = '" \
    || e2e_fail "openbox set no frame extents"
read -r left right top bottom < <(xprop -id "$e2e_window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
# fits DESIGNED_START DESIGNED_LENGTH START LENGTH SCREEN_LENGTH AXIS: says what is wrong on one axis.
fits()
{
    local d_start=$1 d_length=$2 start=$3 length=$4 screen_length=$5 axis=$6
    if ((d_length <= screen_length)); then
        ((length - d_length <= slack && d_length - length <= slack)) \
            || { echo "the $axis size was changed although it fits"; return 1; }
        if ((d_start + d_length <= screen_length)); then
            ((start - d_start <= slack && d_start - start <= slack)) \
                || { echo "the $axis place was changed although it fits"; return 1; }
        else
            ((screen_length - start - length <= slack)) || { echo "moved further than to the $axis edge"; return 1; }
        fi
    else
        ((start <= slack && screen_length - length <= slack)) || { echo "not shrunk to the $axis size"; return 1; }
    fi
}
# At a fractional scale Qt places and sizes in pixels of its own, so an edge moved to the screen's
# may stay up to one of them (two of the screen's, rounded up) short of it, and a size rounds
# differently with a frame than without.
slack=$(awk -v s="$scale" 'BEGIN {print (s == int(s)) ? 0 : int(s + 1.5)}')
# placed: whether the frame is where it belongs now; sets seen and problem.
placed()
{
    local x y width height frame_x frame_y frame_width frame_height designed_frame_width designed_frame_height
    read -r x y width height < <(client_geometry "$e2e_window")
    frame_x=$((x - left)) frame_y=$((y - top))
    frame_width=$((width + left + right)) frame_height=$((height + top + bottom))
    designed_frame_width=$((design_width + left + right)) designed_frame_height=$((design_height + top + bottom))
    seen="frame $frame_x,$frame_y ${frame_width}x$frame_height, designed $design_x,$design_y"
    seen+=" ${designed_frame_width}x$designed_frame_height on $screen at $scale"
    if ! ((frame_x >= 0 && frame_y >= 0 && frame_x + frame_width <= screen_width && frame_y + frame_height <= screen_height)); then
        problem="the frame is not wholly on the screen"
        return 1
    fi
    problem=$(fits "$design_x" "$designed_frame_width" "$frame_x" "$frame_width" "$screen_width" horizontal) || return 1
    problem=$(fits "$design_y" "$designed_frame_height" "$frame_y" "$frame_height" "$screen_height" vertical) || return 1
}
# The editor moves the window once it knows the frame, as soon as the machine lets it: the place is
# waited for, not read after a pause, and a window that never gets there fails with where it was.
deadline=$((SECONDS + E2E_WAIT))
until placed; do
    ((SECONDS < deadline)) || e2e_fail "$problem: $seen"
    sleep 0.05
done
e2e_log "$seen"
e2e_screenshot "placement-$screen-$scale"
e2e_log "passed"
