#!/usr/bin/env bash
# "Help" on a real X server (Xvfb, no window manager): without vintrel.chm in
# the current folder it opens the text window, captioned "Vintrel Help",
# 696 x 480 and centred; with the file it opens the viewer; F1 opens nothing.
# Screenshots of both land in the folder given as the third argument.
set -euo pipefail
program=$1
chm=$2
shots=$3

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/program*.log "$work/xvfb.log"; do
        [[ -s $log ]] && { echo "--- ${log##*/}:" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Xvfb picks a free display itself and tells us which. Without -noreset it
# would reset each time its last client leaves (between two starts, between
# two xdotool calls), and a program connecting during a reset can be turned
# away, which the toolkit answers with an abort.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME" "$shots"

window_named() {  # exact name -> first window id, waiting up to 10 s
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

geometry() {  # id -> "x y width height"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# The "Help" link where the mug's layout table puts it, not a copied place.
layout=$(dirname "${BASH_SOURCE[0]}")/../../assets/MugLayout.h
read -r help_left help_top help_width help_height < <(
    sed -n 's/.*{"HelpLab", *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\),.*/\1 \2 \3 \4/p' "$layout")
[[ -n $help_height ]] || { echo "FAIL: no HelpLab in $layout" >&2; exit 1; }

click_help() {  # on the centre of the mug's "Help" link
    local mug x y w h
    mug=$(window_named Vintrel) || fail "the mug did not appear"
    read -r x y w h < <(geometry "$mug")
    xdotool mousemove $((x + help_left + help_width / 2)) $((y + help_top + help_height / 2)) click 1
}

runs=0
start_in() {
    runs=$((runs + 1))
    (cd "$1" && exec "$program") >"$work/program-$runs.log" 2>&1 &
    pids+=($!)
    window_named Vintrel >/dev/null || fail "the mug did not appear"
    sleep 0.5
}

# Without the help file: the text window.
mkdir "$work/plain"
start_in "$work/plain"
click_help
text=$(window_named "Vintrel Help") || fail "no help text window"
read -r x y w h < <(geometry "$text")
[[ "$w $h" == "696 480" ]] || fail "text window is ${w}x$h"
[[ "$x $y" == "164 144" ]] || fail "text window at $x,$y, not centred"
[[ $(xprop -id "$text" WM_NAME) == 'WM_NAME(STRING) = "Vintrel Help"' ]] || fail "caption: $(xprop -id "$text" WM_NAME)"
sleep 0.3
import -window root "$shots/help-text-window.png"
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'

# With the help file: the viewer; F1 adds nothing.
mkdir "$work/withchm"
cp "$chm" "$work/withchm/vintrel.chm"
start_in "$work/withchm"
xdotool key F1
sleep 0.5
[[ -z $(xdotool search --onlyvisible --name "^Vintrel Help\$" 2>/dev/null || true) ]] || fail "F1 opened help"
click_help
viewer=$(window_named "Vintrel Help") || fail "no help viewer"
read -r x y w h < <(geometry "$viewer")
[[ "$w $h" == "820 600" ]] || fail "viewer is ${w}x$h (the text window is 696x480)"
sleep 0.3
import -window root "$shots/help-viewer.png"
echo "screenshots in $shots"
