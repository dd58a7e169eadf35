#!/usr/bin/env bash
# End-to-end check of the LV2 UI (the editor embedded in a host's window).
#
# On a private X server (Xvfb), the tests' own X11 host
# (orvanta_lv2_ui_host) shows two UIs of one plug-in instance, each in a
# window of its own, finding the plug-in only in the build's LV2 folder:
#   1. both windows take the editor's size (ui:resize) and show the editor
#      (background, landscape sky);
#   2. the host sets the Output port: the Output knob moves in both windows,
#      and neither UI writes the value back (no echo);
#   3. the Output knob of the second window is dragged upwards with the
#      mouse: that UI writes a higher Output to the host, the other writes
#      nothing;
#   4. "quit" closes both UIs and the host ends cleanly.
# Every wait is bounded; screenshots and logs of a failed run are kept under
# the artefact folder.
#
# Usage: lv2_ui_window.sh <orvanta_lv2_ui_host> <LV2 folder> <artefact folder>
set -uo pipefail

host=${1:-}
lv2_folder=$(cd "${2:-.}" && pwd)
artefacts=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-lv2ui.XXXXXX")
e2e_name=lv2-ui
# shellcheck source=x11-harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-harness.sh"
xvfb_pid= host_pid=

# shellcheck disable=SC2086 # the pid list splits on purpose
trap 'end_started $host_pid' EXIT

missing=()
for tool in Xvfb xdotool xwininfo import convert compare; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (scripts/setup.sh installs them)"
[ -x "$host" ] && [ -d "$lv2_folder" ] || fail "usage: $0 <orvanta_lv2_ui_host> <LV2 folder> <artefact folder>"

start_xvfb 1920x1080x24
export HOME="$work/home" LV2_PATH="$lv2_folder"
mkdir -p "$HOME"

# The host reads its commands from a pipe this script keeps open.
mkfifo "$work/commands"
"$host" urn:orvanta:orvanta --uis 2 <"$work/commands" >"$work/host.log" 2>&1 &
host_pid=$!
exec 3>"$work/commands"
send() { echo "$1" >&3; }

# wait_for <seconds> <extended regex> <what>: a line of the host's log.
wait_for() {
    local deadline=$(( SECONDS + $1 ))
    until grep -Eq "$2" "$work/host.log"; do
        kill -0 "$host_pid" 2>/dev/null || fail "the host ended before $3 (see host.log)"
        [ "$SECONDS" -lt "$deadline" ] || fail "no $3 within $1 s (see host.log)"
        sleep 0.1
    done
}
wait_for 120 '^ready 2 ' "second UI"

# Window k sits at (20k, 20k) on the screen (no window manager runs).
window_of() { awk -v k="$1" '$1 == "ready" && $2 == k {print $3}' "$work/host.log"; }
for k in 1 2; do
    deadline=$(( SECONDS + 60 ))
    until xwininfo -id "$(window_of $k)" | grep -q 'Width: 940' \
        && xwininfo -id "$(window_of $k)" | grep -q 'Height: 810'; do
        [ "$SECONDS" -lt "$deadline" ] || fail "window $k did not take the editor's size (940 x 810)"
        sleep 0.1
    done
done

screenshot() { import -window root "$work/$1.png" 2>/dev/null || fail "no screenshot"; }
# colour_at <shot> <x> <y>: the pixel's colour as RRGGBB.
colour_at() {
    convert "$work/$1.png" -crop "1x1+$2+$3" +repage txt:- | awk 'NR == 2 {print substr($3, 2, 6)}'
}
# knob_pixels <shot A> <shot B> <window k>: pixels that differ in window k's
# Output knob (its slider at 285, 658 in the editor, 124 x 64).
knob_pixels() {
    local area="124x64+$(( 20 * $3 + 285 ))+$(( 20 * $3 + 658 ))"
    convert "$work/$1.png" -crop "$area" +repage "$work/$1-knob$3.png"
    convert "$work/$2.png" -crop "$area" +repage "$work/$2-knob$3.png"
    compare -metric AE "$work/$1-knob$3.png" "$work/$2-knob$3.png" null: 2>&1 | cut -d' ' -f1
}

# 1. The editor in both windows, once it has drawn its first frame.
deadline=$(( SECONDS + 60 ))
while :; do
    screenshot start
    ok=1
    for k in 1 2; do
        [ "$(colour_at start $(( 20 * k + 5 )) $(( 20 * k + 400 )))" = 100D16 ] || ok=0
    done
    [ $ok = 1 ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "the editor's background is not in both windows"
    sleep 0.5
done
grep -q '^write ' "$work/host.log" && fail "a UI wrote to the host before anyone touched it: $(grep '^write ' "$work/host.log")"

# 2. The host sets Output to +6 dB: both knobs move, nothing comes back.
send "set outGain 6"
for k in 1 2; do
    deadline=$(( SECONDS + 30 ))
    while :; do
        sleep 0.3
        screenshot set
        moved=$(knob_pixels start set $k)
        [ "${moved:-0}" -gt 50 ] 2>/dev/null && break
        [ "$SECONDS" -lt "$deadline" ] || fail "the Output knob of window $k did not follow the host ($moved pixels)"
    done
done
sleep 1
grep -q '^write ' "$work/host.log" && fail "a UI echoed the host's value back: $(grep '^write ' "$work/host.log")"

# 3. Drag window 2's Output knob 60 pixels upwards in small steps.
kx=$(( 40 + 285 + 62 )) ky=$(( 40 + 658 + 25 ))
xdotool mousemove "$kx" "$ky"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 12); do
    xdotool mousemove "$kx" $(( ky - 5 * i ))
    sleep 0.03
done
xdotool mouseup 1
wait_for 30 '^write 2 outGain ' "port write from the dragged knob"
sleep 0.5
last=$(awk '$1 == "write" && $2 == 2 && $3 == "outGain" {v = $4} END {print v}' "$work/host.log")
awk -v v="$last" 'BEGIN { exit !(v > 6.5 && v <= 12) }' \
    || fail "the dragged knob wrote Output = $last dB, expected above the host's 6 dB"
others=$(grep '^write ' "$work/host.log" | grep -v '^write 2 outGain ')
[ -z "$others" ] || fail "writes besides the dragged knob's: $others"

# 4. Both UIs close and the host ends cleanly.
send quit
exec 3>&-
deadline=$(( SECONDS + 60 ))
while kill -0 "$host_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the host did not end within 60 s of quit"
    sleep 0.1
done
wait "$host_pid"
status=$?
host_pid=
[ "$status" -eq 0 ] && grep -q '^closed$' "$work/host.log" || fail "the host ended with status $status (see host.log)"
! grep -q '^x-error' "$work/host.log" || fail "X errors: $(grep '^x-error' "$work/host.log")"
echo "lv2-ui: both windows showed the editor, followed the host's Output and wrote the dragged knob's ($last dB)"
