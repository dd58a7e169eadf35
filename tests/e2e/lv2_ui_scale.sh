#!/usr/bin/env bash
# End-to-end check of the LV2 UI's size on a laptop's screen.
#
# On a private 1366 x 768 X server (the most common laptop screen, smaller
# than the editor's 940 x 810), the tests' own X11 host (orvanta_lv2_ui_host)
# shows the UI twice:
#   1. with no scale from the host: the UI picks a size that fits the screen,
#      so its whole window lies on screen and the editor is drawn in it;
#   2. with ui:scaleFactor 0.75 from the host: the window is the editor at
#      three quarters of its size, 705 x 608 (+-1), and drawn;
#   3. the host resizes its window to 470 x 405 and tells the UI (ui:resize):
#      the UI's own window follows, drawing the editor at half size.
# Screenshots of both are kept under the artefact folder on failure.
#
# Usage: lv2_ui_scale.sh <orvanta_lv2_ui_host> <LV2 folder> <artefact folder>
set -uo pipefail

host=${1:-}
lv2_folder=$(cd "${2:-.}" && pwd)
artefacts=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-lv2scale.XXXXXX")
e2e_name=lv2-ui-scale
# shellcheck source=x11-harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-harness.sh"
xvfb_pid= host_pid=

# shellcheck disable=SC2086 # the pid list splits on purpose
trap 'end_started $host_pid' EXIT

for tool in Xvfb xwininfo import convert; do
    command -v "$tool" >/dev/null 2>&1 || fail "missing tool: $tool (scripts/setup.sh installs it)"
done
[ -x "$host" ] && [ -d "$lv2_folder" ] || fail "usage: $0 <orvanta_lv2_ui_host> <LV2 folder> <artefact folder>"

screen_w=1366 screen_h=768
start_xvfb ${screen_w}x${screen_h}x24
export HOME="$work/home" LV2_PATH="$lv2_folder"
mkdir -p "$HOME"

# show <name> [host options...]: starts the host with one UI, waits until its
# window has settled at the UI's size and the editor has drawn, and sets
# x y w h of the window; the host is then closed.
show() {
    local name=$1
    shift
    mkfifo "$work/$name.commands"
    "$host" urn:orvanta:orvanta --uis 1 "$@" <"$work/$name.commands" >"$work/$name.log" 2>&1 &
    host_pid=$!
    exec 3>"$work/$name.commands"
    local deadline=$(( SECONDS + 120 ))
    until grep -q '^ready 1 ' "$work/$name.log"; do
        kill -0 "$host_pid" 2>/dev/null || fail "$name: the host ended early (see $name.log)"
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: no UI within 120 s"
        sleep 0.1
    done
    local window
    window=$(awk '$1 == "ready" {print $3}' "$work/$name.log")
    # The window takes the UI's size (from 300 x 200) and the editor draws
    # its dark background at the window's left edge, half way down.
    deadline=$(( SECONDS + 60 ))
    while :; do
        sleep 0.5
        read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
        if [ "$w" != 300 ]; then
            import -window root "$work/$name.png" 2>/dev/null || fail "$name: no screenshot"
            colour=$(convert "$work/$name.png" -crop "1x1+$(( x + 3 ))+$(( y + h / 2 ))" +repage txt:- \
                | awk 'NR == 2 {print substr($3, 2, 6)}')
            [ "$colour" = 100D16 ] && break
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: the editor was not drawn in a window of its size (${w}x${h})"
    done
    if [ -n "${resize_to:-}" ]; then
        echo "resize $resize_to" >&3
        local want=${resize_to/ /x}
        deadline=$(( SECONDS + 30 ))
        # The UI's window is the host window's only child.
        until xwininfo -children -id "$window" | grep -q " ${want}+"; do
            [ "$SECONDS" -lt "$deadline" ] || fail "$name: the UI did not follow the host's resize to $want: $(xwininfo -children -id "$window" | tail -n 2)"
            sleep 0.2
        done
    fi
    echo quit >&3
    exec 3>&-
    wait "$host_pid"
    host_pid=
    ! grep -q '^x-error' "$work/$name.log" || fail "$name: X errors: $(grep '^x-error' "$work/$name.log")"
}

show fitted
[ $(( x + w )) -le $screen_w ] && [ $(( y + h )) -le $screen_h ] \
    || fail "the window (${w}x${h} at $x,$y) reaches past the ${screen_w}x${screen_h} screen"
fitted="${w}x${h}"

resize_to="470 405" show scaled --scale 0.75
[ $(( w - 705 )) -ge -1 ] && [ $(( w - 705 )) -le 1 ] && [ $(( h - 608 )) -ge -1 ] && [ $(( h - 608 )) -le 1 ] \
    || fail "at the host's scale 0.75 the window is ${w}x${h}, not 705x608"
echo "lv2-ui-scale: fits the ${screen_w}x${screen_h} screen at $fitted, and is ${w}x${h} at the host's 0.75"
