#!/usr/bin/env bash
# End-to-end check of the stage view and the tuner in a real X window.
#
# On a private X server (Xvfb) with a 1366 x 768 screen and a private JACK
# server on its dummy driver, runs the built app with a fresh HOME whose
# settings choose JACK and a factory preset, and then:
#   1. presses S: the window shows the stage view (the preset's name large in
#      the accent colour) instead of the editor;
#   2. presses U: the tuner shows in the stage view; a 110 Hz tone from
#      jack_metro, connected to the app's inputs, lights its green in-tune
#      sign;
#   3. presses S again: the editor is back, with the tuner over it; U puts the
#      tuner away, and the editor's controls are as they were before; the
#      title bar's Stage button switches to the stage view and back;
#   4. starts the app with a settings file nested 100,000 elements deep: the
#      window opens, and the file is kept beside it as Orvanta.settings.damaged.
# The stage view's screenshot is always kept in the artefact folder; with a
# third argument the tuner's and the stage view's pictures are written there
# too (the README's, in docs/). Screenshots and logs of a failed run are kept.
#
# A learned MIDI pedal switches the view the same way (tests/standalone); this
# machine has no MIDI device to send one through a real port.
#
# Usage: stage_view.sh <Orvanta standalone binary> <artefact folder> [picture folder]
set -uo pipefail

app=${1:-}
artefacts=${2:-}
pictures=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-stage.XXXXXX")
e2e_name=stage-view
# shellcheck source=x11-harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-harness.sh"
xvfb_pid= jack_pid= app_pid= tone_pid=

say() { echo "stage-view: $*"; }

cleanup() {
    # Only the processes this script started, by their ids.
    for pid in $tone_pid $app_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

missing=()
for tool in Xvfb xdotool xwininfo import convert jackd jack_wait jack_metro jack_connect jack_lsp python3 timeout; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (scripts/setup.sh installs them)"
[ -x "$app" ] || fail "usage: $0 <Orvanta standalone binary> <artefact folder> [picture folder]"

start_xvfb 1366x768x24
start_jack_dummy orvanta-stage
fresh_home
write_settings '  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="livePreset" val="gallop-echo"/>'

# The window's geometry (x y w h), once it is mapped and painted.
wx=0 wy=0 ww=0 wh=0
open_window() {
    local name=$1 wid= deadline=$(( SECONDS + 120 ))
    "$app" >"$work/$name.log" 2>&1 &
    app_pid=$!
    while [ -z "$wid" ]; do
        kill -0 "$app_pid" 2>/dev/null || fail "$name: the app exited before its window appeared (see $name.log)"
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: no window titled \"Orvanta\" within 120 s"
        sleep 0.2
        wid=$(xdotool search --onlyvisible --name '^Orvanta$' 2>/dev/null | head -n 1)
    done
    sleep 3 # the editor's first frames
    read -r wx wy ww wh < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END { print x, y, w, h }')
    say "$name: window ${ww}x${wh} at $wx,$wy"
}

shot() {
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/$1.png" || fail "screenshot $1 failed"
}

# count <shot> <RRGGBB> <top %> <bottom %>: pixels within 24 of the colour,
# per channel, between these heights of the window.
count() {
    python3 - "$work/$1.png" "$2" "$3" "$4" <<'PY'
import subprocess, sys
png, want, top, bottom = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
w = [int(want[i:i + 2], 16) for i in (0, 2, 4)]
out = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True).stdout.split()
width, height = int(size[0]), int(size[1])
n = 0
for y in range(int(height * top / 100), int(height * bottom / 100)):
    row = out[3 * width * y: 3 * width * (y + 1)]
    for x in range(0, len(row), 3):
        if all(abs(row[x + i] - w[i]) <= 24 for i in range(3)):
            n += 1
print(n)
PY
}

# await <what> <shot> <RRGGBB> <top %> <bottom %> <-gt|-lt> <pixels>: takes
# screenshots until the count passes the test; 20 s at most.
await() {
    local what=$1 name=$2 n deadline=$(( SECONDS + 20 ))
    shift 2
    while :; do
        sleep 0.5
        shot "$name"
        n=$(count "$name" "$1" "$2" "$3")
        [ "$n" "$4" "$5" ] && { say "$what ($n pixels of #$1)"; return 0; }
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: $n pixels of #$1 (see $name.png)"
    done
}

key() {
    # The keyboard goes to the window under the pointer: the editor's
    # background at its bottom edge, where no control is.
    xdotool mousemove $(( wx + ww / 2 )) $(( wy + wh - 4 ))
    sleep 0.2
    xdotool key "$1"
}

kAccent=E0A458 kInTune=5BD98A

# ---------------------------------------------------------------------------
open_window run1
shot editor-before
before=$(count editor-before "$kAccent" 12 40)
say "the editor's accent pixels where the stage view puts the name: $before"

key s
await "S shows the stage view" stage "$kAccent" 12 40 -gt $(( before + 8000 ))
[ -n "$artefacts" ] && mkdir -p "$artefacts" && cp "$work/stage.png" "$artefacts/stage-view.png"

key u
tone_port=
jack_metro -n tone -f 110 -A 0.4 -D 990 -a 1 -d 1 -b 60 >"$work/tone.log" 2>&1 &
tone_pid=$!
for _ in $(seq 1 50); do
    tone_port=$(jack_lsp | grep '^tone:' | head -n 1)
    [ -n "$tone_port" ] && break
    sleep 0.2
done
[ -n "$tone_port" ] || fail "jack_metro's port did not appear (see tone.log)"
jack_connect "$tone_port" Orvanta:in_1 && jack_connect "$tone_port" Orvanta:in_2 \
    || fail "could not connect $tone_port to the app's inputs"
# (As below, a reading may be off for a moment as each tone starts.)
await "U shows the tuner, in tune on a 110 Hz tone" stage-tuner "$kInTune" 55 100 -gt 300

key s
await "S again: the editor, with the tuner over it" tuner "$kAccent" 12 40 -lt $(( before + 2000 ))
# jack_metro starts its tone anew each second: for a moment the window holds
# the end of one tone and the start of the next, and the reading is off.
await "the tuner over the editor, in tune" tuner "$kInTune" 0 100 -gt 300
if [ -n "$pictures" ]; then
    mkdir -p "$pictures"
    cp "$work/stage-tuner.png" "$pictures/stage-view.png"
    cp "$work/tuner.png" "$pictures/tuner.png"
fi

key u
sleep 1
shot editor-after
# The controls (the lower half of the window) as they were: the landscape
# above them moves on its own.
for name in editor-before editor-after; do
    convert "$work/$name.png" -crop "${ww}x$(( wh * 45 / 100 ))+0+$(( wh * 55 / 100 ))" +repage "$work/$name-controls.png" \
        || fail "cropping $name failed"
done
changed=$(compare -metric AE "$work/editor-before-controls.png" "$work/editor-after-controls.png" null: 2>&1 | cut -d' ' -f1)
[ "${changed%.*}" -lt 200 ] 2>/dev/null \
    || fail "the editor's controls differ in $changed pixels after the stage view (see editor-before.png, editor-after.png)"
say "the editor is as it was ($changed pixels differ in its controls)"

# The title bar's Stage button does the same as S. It is the rightmost of
# the strip's buttons, which end 4 pixels left of the minimise button (one
# title bar high, as the close button): its centre is 94 pixels from the
# window's right edge at this look and feel's 26-pixel title bar.
xdotool mousemove $(( wx + ww - 94 )) $(( wy + 14 ))
sleep 0.2
xdotool click 1
await "the Stage button shows the stage view" stage-button "$kAccent" 12 40 -gt $(( before + 8000 ))
xdotool click 1
await "the Stage button again: the editor" editor-button "$kAccent" 12 40 -lt $(( before + 2000 ))

kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=

# ---------------------------------------------------------------------------
# A settings file the XML parser could not take.
python3 - "$settings" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="x">')
    f.write("<a>" * 100000 + "</a>" * 100000)
    f.write("</VALUE></PROPERTIES>\n")
PY
cp "$settings" "$work/damaged.settings"
open_window run2
cmp -s "$work/damaged.settings" "$settings.damaged" || fail "the damaged settings file was not kept as $settings.damaged"
say "a settings file nested 100,000 deep: the window opened, the file was moved aside"
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=
say "PASS"
