#!/usr/bin/env bash
# End-to-end check of the standalone app in a real X window.
#
# Starts a private X server (Xvfb) with a small 1280 x 720 screen, on which the
# window does not fit at full size, and a private JACK server on its dummy
# driver, runs the built app with a fresh HOME whose settings file selects
# JACK and holds a window position above the screen's top, and then:
#   1. checks that the whole window lies on the screen, with the editor drawn
#      at one smaller scale that fills the screen's height; checks the window
#      (background, level-bar track, sky of the landscape view) on a
#      screenshot, and that the app's ports are on JACK;
#   2. drags the Output knob upwards with the mouse and closes the window with
#      Alt+F4 (the wrapper saves its state on a normal close);
#   3. decodes the state block from the settings file: Output must have risen,
#      every other parameter must still hold its default; the saved window
#      position must be on the screen;
#   4. starts the app again and checks on a screenshot that the knob shows the
#      restored value, closes it and checks the value was kept;
#   5. plays it live: the tempo typed in the first run (Options > Set
#      tempo...) and the MIDI bindings written into the settings file before
#      it (one of them damaged, which the app drops) are back; a factory
#      preset chosen from Options > Presets shows on the knobs and is what the
#      app saves, with its name, the tempo and the bindings;
#   6. starts the app with hostile saved states in its settings file (a block
#      nesting 40,000 XML elements, a truncated block with a second broken
#      XML declaration inside an element), each with the "Audio input is
#      muted" bar shown: the window must open, wholly on the screen, and after
#      closing the settings file must hold the default parameters.
# Any crash, hang, error exit or failed check fails the test; every wait is
# bounded. Screenshots and logs of a failed run are kept under the artefact
# folder.
#
# No window manager runs on the Xvfb screen, so the window's frame is the one
# JUCE draws itself (title bar and border); the on-screen check takes the
# top-level X window, or the window manager's frame around it if there is one.
#
# Usage: standalone_window.sh <Orvanta standalone binary> <artefact folder> <state magic number>
set -uo pipefail

app=${1:-}
artefacts=${2:-}
state_magic=${3:-} # the saved state's magic number, as the build states it
# The factory presets the app built from this tree offers.
presets="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/presets"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-e2e.XXXXXX")
e2e_name=e2e
# shellcheck source=x11-harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-harness.sh"
xvfb_pid= jack_pid= app_pid=

say() { echo "e2e: $*"; }

cleanup() {
    # Only the processes this script started, by their ids.
    for pid in $app_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
# Tools and inputs. A missing tool fails the test: a silent pass would hide
# that the window was never checked.
# ---------------------------------------------------------------------------
missing=()
for tool in Xvfb xdotool xwininfo import convert compare jackd jack_lsp jack_wait python3 timeout; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] \
    || fail "missing tools: ${missing[*]} (install the packages xvfb xdotool x11-utils imagemagick jackd2 python3, e.g. with scripts/setup.sh)"
[ -n "$app" ] && [ -n "$state_magic" ] || fail "usage: $0 <Orvanta standalone binary> <artefact folder> <state magic number>"
[ -x "$app" ] || fail "the standalone app $app is not built (build the target Orvanta_Standalone)"

# ---------------------------------------------------------------------------
# X server, JACK server and a fresh home folder.
# ---------------------------------------------------------------------------
start_xvfb 1280x720x24

start_jack_dummy orvanta-e2e
fresh_home

# The input is not muted, so no notification bar shifts the editor inside the
# window. The saved position puts the window's top 34 pixels above the
# screen, where a window centred on a screen too small for it once was saved.
# The MIDI bindings a player made earlier (there is no MIDI device here to
# make them with): attributes in another order than the app writes them, and
# one on a channel that does not exist, which the app must drop.
write_settings '  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="windowX" val="150"/>
  <VALUE name="windowY" val="-34"/>
  <VALUE name="liveMidiMap">
    <MIDIMAP>
      <BIND target="revFreeze" mode="momentary" number="64" channel="1" kind="cc"/>
      <BIND kind="cc" channel="17" number="1" target="mix"/>
      <BIND kind="program" channel="2" number="9" target="nextPreset"/>
    </MIDIMAP>
  </VALUE>'

# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------
root_info=$(xwininfo -root) || fail "xwininfo could not read the root window"
root_id=$(awk '/Window id:/ {print $4; exit}' <<<"$root_info")
screen_w=$(awk '/^ *Width:/ {print $NF}' <<<"$root_info")
screen_h=$(awk '/^ *Height:/ {print $NF}' <<<"$root_info")

# The editor on the screen, set by find_window: origin, size in pixels and the
# scale it is drawn at (its logical size is 940 x 810).
ex=0 ey=0 ew=940 eh=810 es=1
# The window's own top left corner (inside any frame), set by find_window.
wx=0 wy=0
# Size of the window's outermost frame, set by find_window.
fw=0 fh=0

# at <logical editor pixels>: the same length on the screen.
at() {
    awk -v v="$1" -v s="$es" 'BEGIN { printf "%d", v * s + 0.5 }'
}

launch_app() {
    local name=$1
    "$app" >"$work/$name.log" 2>&1 &
    app_pid=$!
}

# xwininfo of the window's outermost frame: the top-level X window itself
# when no window manager runs, else the window manager's frame that holds it.
frame_info() {
    local id=$1 parent
    while :; do
        parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ {print $4}')
        if [ -z "$parent" ] || [ "$parent" = "$root_id" ]; then
            break
        fi
        id=$parent
    done
    xwininfo -id "$id"
}

# Finds the editor inside the window on a screenshot: the first row and
# column, from the window's top and left, in the editor's background colour
# (the title bar, the border and the notice bar have other colours). Prints
# its origin and size.
locate_editor() {
    python3 - "$@" <<'EOF'
import subprocess, sys

png = sys.argv[1]
x, y, w, h = (int(v) for v in sys.argv[2:6])

def line(geometry):
    out = subprocess.run(["convert", png, "-crop", geometry, "+repage", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    # "12,0: (16,13,22)  #100D16  srgb(16,13,22)"
    return [l.split()[2].lstrip("#")[:6].upper() for l in out.splitlines()[1:]]

column = line("1x%d+%d+%d" % (h, x + w // 2, y))
top = column.index("100D16")
row = line("%dx1+%d+%d" % (w, x, y + top + 2))
left = row.index("100D16")
# The border is as wide at the bottom as at the sides.
print(x + left, y + top, w - 2 * left, h - top - left)
EOF
}

find_window() {
    local name=$1 wid= info frame x y w h fx fy bw found= deadline=$(( SECONDS + 120 ))
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$app_pid" 2>/dev/null \
            || { wait "$app_pid"; fail "$name: the app exited (status $?) before its window appeared (see $name.log)"; }
        wid=$(xdotool search --onlyvisible --name '^Orvanta$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "$name: no window titled \"Orvanta\" appeared within 120 s"

    # Waits for the editor's first frame, which on a busy machine can come
    # well after the window is mapped; then a moment more for the landscape
    # view and the level bar, which paint on their own timers.
    deadline=$(( SECONDS + 60 ))
    while :; do
        kill -0 "$app_pid" 2>/dev/null || fail "$name: the app died after opening its window"
        info=$(xwininfo -id "$wid") || fail "xwininfo could not read the window"
        import -window root "$work/$name-window.png" || fail "screenshot $name-window failed"
        locate_editor "$work/$name-window.png" $(awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
            /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END { print x, y, w, h }' <<<"$info") >/dev/null 2>&1 && break
        [ "$SECONDS" -lt "$deadline" ] || fail "$name: the window showed no editor within 60 s (see $name-window.png)"
        sleep 0.5
    done
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "$name: the app died after opening its window"

    # The whole window, with its frame, must lie on the screen.
    frame=$(frame_info "$wid") || fail "xwininfo could not read the window's frame"
    fx=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$frame")
    fy=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$frame")
    bw=$(awk '/Border width/ {print $NF}' <<<"$frame")
    fw=$(( $(awk '/^ *Width:/ {print $NF}' <<<"$frame") + 2 * bw ))
    fh=$(( $(awk '/^ *Height:/ {print $NF}' <<<"$frame") + 2 * bw ))
    say "$name: window ${fw}x${fh} at $fx,$fy on a ${screen_w}x${screen_h} screen"
    if [ "$fx" -lt 0 ] || [ "$fy" -lt 0 ] || [ $(( fx + fw )) -gt "$screen_w" ] || [ $(( fy + fh )) -gt "$screen_h" ]; then
        import -window root "$work/$name-off-screen.png"
        fail "$name: the window (${fw}x${fh} at $fx,$fy) is not wholly on the ${screen_w}x${screen_h} screen"
    fi

    info=$(xwininfo -id "$wid") || fail "xwininfo could not read the window"
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    w=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    h=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
    wx=$x wy=$y
    import -window root "$work/$name-window.png" || fail "screenshot $name-window failed"
    found=$(locate_editor "$work/$name-window.png" "$x" "$y" "$w" "$h") \
        || fail "$name: no editor background inside the window (see $name-window.png)"
    read -r ex ey ew eh <<<"$found"
    es=$(awk -v h="$eh" 'BEGIN { printf "%.5f", h / 810 }')
    say "$name: editor ${ew}x${eh} at $ex,$ey, scale $es"

    # One scale for both directions: the same layout, shrunk, not laid out
    # anew. At full size where it fits; otherwise the largest scale that
    # fits, so the window fills the screen's height but for a few pixels.
    awk -v w="$ew" -v s="$es" 'BEGIN { d = w - 940 * s; exit (d < -2 || d > 2) }' \
        || fail "$name: the editor is ${ew}x${eh}, not 940x810 at one scale"
    if [ "$eh" -ge 810 ]; then
        [ "$ew" -eq 940 ] && [ "$eh" -eq 810 ] || fail "$name: the editor is ${ew}x${eh}, larger than 940x810"
    elif [ "$fh" -lt $(( screen_h - 4 )) ]; then
        fail "$name: the editor is drawn at scale $es although a ${fw}x${fh} window leaves room on the screen"
    fi
}

screenshot() {
    import -window root "$work/$1.png" || fail "screenshot $1 failed"
    convert "$work/$1.png" -crop "${ew}x${eh}+$ex+$ey" +repage "$work/$1-editor.png" || fail "cropping $1 failed"
}

# Colour of one pixel of an editor crop as RRGGBB, at logical coordinates.
pixel() {
    convert "$work/$1-editor.png" -format "%[hex:p{$(at "$2"),$(at "$3")}]" info: | cut -c1-6
}

# expect_colour <shot> <x> <y> <RRGGBB> <tolerance per channel> <what>
expect_colour() {
    local got
    got=$(pixel "$1" "$2" "$3")
    python3 - "$got" "$4" "$5" <<'EOF' || fail "$6: pixel ($2, $3) of $1 is #$got, expected #$4 (tolerance $5)"
import sys
got, want, tol = sys.argv[1], sys.argv[2], int(sys.argv[3])
g = [int(got[i:i + 2], 16) for i in (0, 2, 4)]
w = [int(want[i:i + 2], 16) for i in (0, 2, 4)]
sys.exit(0 if all(abs(a - b) <= tol for a, b in zip(g, w)) else 1)
EOF
}

# Pixels that differ between the same area of two editor screenshots.
differing_pixels() {
    local knob_area
    knob_area="$(at 124)x$(at 64)+$(at 285)+$(at 658)" # the Output knob's slider
    convert "$work/$1-editor.png" -crop "$knob_area" +repage "$work/$1-knob.png"
    convert "$work/$2-editor.png" -crop "$knob_area" +repage "$work/$2-knob.png"
    compare -metric AE "$work/$1-knob.png" "$work/$2-knob.png" null: 2>&1 | cut -d' ' -f1
}

# Takes screenshots until the Output knob, against an earlier shot, passes a
# test of its differing pixels: await_knob <shot> <earlier> <-gt|-le> <count>
# <failure>. The knob repaints when the app gets to it, which a busy machine
# delays; 30 s at most.
await_knob() {
    local shot=$1 earlier=$2 op=$3 count=$4 what=$5 n deadline=$(( SECONDS + 30 ))
    while :; do
        sleep 0.5
        screenshot "$shot"
        n=$(differing_pixels "$earlier" "$shot")
        [ "${n:-none}" "$op" "$count" ] 2>/dev/null && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "$what ($n pixels differ from $earlier; see $shot.png)"
    done
}

close_app() {
    local status
    # Alt+F4 is the window's close shortcut: the wrapper saves its state and
    # quits, as after a click on the close button.
    xdotool mousemove $(( ex + $(at 470) )) $(( ey + $(at 770) ))
    sleep 0.2
    xdotool key alt+F4
    for _ in $(seq 1 600); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        screenshot hang
        fail "the app did not quit within 60 s of closing its window"
    fi
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the app exited with status $status"
}

# Prints the saved parameters as "id value" lines and checks the state block.
saved_parameters() {
    python3 - "$settings" "$state_magic" <<'EOF'
import struct, sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
values = {v.get("name"): v for v in root.findall("VALUE")}
setup = values.get("audioSetup")
if setup is None or setup.find("DEVICESETUP") is None or setup.find("DEVICESETUP").get("deviceType") != "JACK":
    sys.exit("the saved device setup is not JACK")
if "filterState" not in values:
    sys.exit("no filterState in the settings file")

# JUCE's MemoryBlock::toBase64Encoding: "<size>.<chars>", six bits a character,
# least significant bits first, in its own alphabet.
size, chars = values["filterState"].get("val").split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, c in enumerate(chars):
    bits |= alphabet.index(c) << (6 * i)
block = bits.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]

magic, length = struct.unpack("<II", block[:8])
if magic != int(sys.argv[2], 0) or length != len(block) - 9 or block[-1] != 0:
    sys.exit("the state block has a wrong header: magic %#x, length %d of %d bytes" % (magic, length, len(block)))
params = ET.fromstring(block[8:8 + length].decode("utf-8"))
if params.tag != "PARAMS":
    sys.exit("the state's root is " + params.tag)
for p in params.findall("PARAM"):
    print(p.get("id"), p.get("value"))
EOF
}

check_saved_state() {
    local what=$1 expect_output=$2
    saved_parameters >"$work/$what-state.txt" || fail "$what: the settings file holds no readable state"
    python3 - "$work/$what-state.txt" "$expect_output" <<'EOF' || fail "$what: saved parameters are wrong (see $what-state.txt)"
import sys

defaults = {
    "bloom": 0.6, "rise": 2, "linger": 12, "warmth": 4500, "evolve": 0.5, "spread": 0.7, "sparkle": 0.3,
    "wind": 0.25, "turbulence": 0.4, "rotaryMix": 0.3, "rotarySpeed": 0.8, "echoMix": 0.35, "echoTime": 310,
    "echoSync": 0, "echoDiv": 2, "echoSustain": 0.5, "echoHeads": 4, "echoTone": 0.5, "revMix": 0.4,
    "revSize": 0.8, "revDecay": 0.8, "revShimmer": 0.2, "revFreeze": 0, "guitarLvl": 0.9, "mix": 1, "outGain": 0,
}
saved = {}
for line in open(sys.argv[1]):
    key, value = line.split()
    saved[key] = float(value)
expect = sys.argv[2]

ok = True
if set(saved) != set(defaults):
    print("parameters saved:", sorted(saved), file=sys.stderr)
    ok = False
for key, default in defaults.items():
    if key == "outGain" or key not in saved:
        continue
    if abs(saved[key] - default) > 1e-4:
        print("%s changed to %s" % (key, saved[key]), file=sys.stderr)
        ok = False
out = saved.get("outGain", 0.0)
if expect == "raised":
    # Dragged up by 60 pixels: about a quarter of the knob's travel, +8.6 dB.
    if not 3.0 < out <= 12.0:
        print("outGain is %s, expected it raised well above 0 dB" % out, file=sys.stderr)
        ok = False
elif abs(out - float(expect)) > 1e-4:
    print("outGain is %s, expected %s" % (out, expect), file=sys.stderr)
    ok = False
print(out)
sys.exit(0 if ok else 1)
EOF
}

# Opens the Options menu and walks it with the keyboard: menu_keys <keys...>.
menu_keys() {
    # The Options button sits at the title bar's left (8 to 68 by 6 to 24).
    xdotool mousemove $(( wx + 38 )) $(( wy + 15 ))
    sleep 0.2
    xdotool click 1
    sleep 0.8
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.25
    done
}

# Prints the value of one <VALUE name=...> of the settings file (its val
# attribute, or the XML inside it).
setting() {
    python3 - "$settings" "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
for v in ET.parse(sys.argv[1]).getroot().findall("VALUE"):
    if v.get("name") == sys.argv[2]:
        print(v.get("val") if v.get("val") is not None else "".join(ET.tostring(c, encoding="unicode") for c in v))
EOF
}

# The live settings after a close: the tempo, the two good bindings.
check_live_settings() {
    local what=$1 tempo
    tempo=$(setting liveTempo)
    awk -v t="$tempo" 'BEGIN { exit !(t + 0 > 87.49 && t + 0 < 87.51) }' \
        || fail "$what: the saved tempo is '$tempo', expected 87.5"
    setting liveMidiMap | python3 -c '
import sys
import xml.etree.ElementTree as ET
binds = [(b.get("kind"), b.get("channel"), b.get("number"), b.get("target"), b.get("mode"))
         for b in ET.fromstring(sys.stdin.read()).findall("BIND")]
want = [("cc", "1", "64", "revFreeze", "momentary"), ("program", "2", "9", "nextPreset", "latching")]
sys.exit(0 if binds == want else "bindings saved: %s" % binds)' \
        || fail "$what: the MIDI bindings were not kept (see the settings file)"
}


# ---------------------------------------------------------------------------
# First run: look, drag, close.
# ---------------------------------------------------------------------------
say "first run on $DISPLAY, JACK server $JACK_DEFAULT_SERVER"
launch_app run1
find_window run1
[ "$eh" -lt 810 ] || fail "run1: a ${fw}x${fh} window cannot fit a ${screen_w}x${screen_h} screen at full size"
screenshot before

jack_lsp >"$work/jack-ports.txt" 2>&1
grep -q '^Orvanta:out_1$' "$work/jack-ports.txt" || fail "the app has no output ports on JACK (see jack-ports.txt, run1.log)"

# Positions are the editor's logical ones; at() takes them to the screen.
for p in "5 400" "470 760" "930 805" "935 40" "600 18"; do
    expect_colour before $p 100D16 0 "editor background"
done
expect_colour before 850 19 2A2434 0 "level bar track"
expect_colour before 915 19 2A2434 0 "level bar track"
# Sky of the landscape view (at 12, 40) below the stars and above the ground:
# the gradient from #191327 to #0B0812 at 120 of 170 pixels.
for x in 100 300 500 700; do
    expect_colour before $(( 12 + x )) $(( 40 + 120 )) 0F0B18 3 "landscape sky"
done
expect_colour before $(( 12 + 458 )) $(( 40 + 158 )) 231A2E 2 "landscape ground"

# Drag the Output knob 60 pixels upwards in small steps, as a hand would.
kx=$(( ex + $(at $(( 285 + 62 ))) )) ky=$(( ey + $(at $(( 658 + 25 ))) ))
xdotool mousemove "$kx" "$ky"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 12); do
    xdotool mousemove "$kx" $(( ky - $(at $(( 5 * i ))) ))
    sleep 0.03
done
xdotool mouseup 1
xdotool mousemove $(( ex + $(at 470) )) $(( ey + $(at 770) ))
await_knob dragged before -gt 50 "the Output knob did not change on screen within 30 s of the drag"

# A tempo typed in: Options > Set tempo... (the third item).
menu_keys Down Down Down Return
sleep 0.8
xdotool key ctrl+a
xdotool type --delay 60 "87.5"
xdotool key Return
sleep 0.5

close_app
raised=$(check_saved_state run1 raised) || exit 1
check_live_settings run1
say "run 1 saved outGain $raised dB, tempo 87.5 BPM and the two good MIDI bindings"

# The position saved on closing keeps the window on the screen.
saved_x=$(sed -n 's/.*name="windowX" val="\(-\{0,1\}[0-9]*\)".*/\1/p' "$settings")
saved_y=$(sed -n 's/.*name="windowY" val="\(-\{0,1\}[0-9]*\)".*/\1/p' "$settings")
[ -n "$saved_x" ] && [ -n "$saved_y" ] || fail "run1: no window position in the settings file"
if [ "$saved_x" -lt 0 ] || [ "$saved_y" -lt 0 ] || [ $(( saved_x + fw )) -gt "$screen_w" ] \
    || [ $(( saved_y + fh )) -gt "$screen_h" ]; then
    fail "run1: saved window position $saved_x,$saved_y puts a ${fw}x${fh} window off the screen"
fi

# ---------------------------------------------------------------------------
# Second run: the restored value is on screen and survives another close.
# ---------------------------------------------------------------------------
launch_app run2
find_window run2
screenshot restored
same=$(differing_pixels dragged restored)
apart=$(differing_pixels before restored)
[ "${same:-999}" -le 10 ] 2>/dev/null \
    || fail "the Output knob after a restart differs from how it was left ($same pixels)"
[ "${apart:-0}" -gt 50 ] 2>/dev/null || fail "the Output knob after a restart shows the default again"
close_app
check_saved_state run2 "$raised" >/dev/null || exit 1
say "run 2 restored outGain $raised dB"

# ---------------------------------------------------------------------------
# Third run: the tempo and bindings are back; a factory preset from the menu.
# ---------------------------------------------------------------------------
launch_app run3
find_window run3
# Options > Presets > the sixth factory preset, gallop-echo (its Output is at
# 0 dB, so the raised knob must fall back to where it was on the first start).
menu_keys Down Right Down Down Down Down Down Return
await_knob preset before -le 10 "the Output knob does not show the chosen preset's 0 dB within 30 s"
close_app
[ "$(setting livePreset)" = "gallop-echo" ] || fail "run3: the current preset saved is '$(setting livePreset)', not gallop-echo"
check_live_settings run3
saved_parameters >"$work/run3-state.txt" || fail "run3: the settings file holds no readable state"
python3 - "$work/run3-state.txt" "$presets/gallop-echo.orvanta" <<'EOF' || fail "run3: the saved state is not the chosen preset (see run3-state.txt)"
import re, sys
saved = dict((k, float(v)) for k, v in (l.split() for l in open(sys.argv[1])))
text = open(sys.argv[2], "rb").read()[8:].decode("utf-8", "replace")
preset = dict((k, float(v)) for k, v in re.findall(r'id="([^"]+)" value="([^"]+)"', text))
wrong = [k for k in preset if abs(saved.get(k, 1e9) - preset[k]) > 1e-3 * max(1.0, abs(preset[k]))]
sys.exit("differ: %s" % wrong if wrong or not preset else 0)
EOF
say "run 3: tempo and bindings back; gallop-echo chosen from the menu, shown and saved"


# ---------------------------------------------------------------------------
# Hostile saved states: the app opens with its defaults and saves them.
# ---------------------------------------------------------------------------
# hostile_state <kind>: a state block in the form the wrapper stores it,
# JUCE's MemoryBlock::toBase64Encoding ("<size>.<chars>", six bits a
# character, least significant bits first, in its own alphabet).
hostile_state() {
    python3 - "$1" "$state_magic" <<'EOF'
import base64, struct, sys

kind = sys.argv[1]
if kind == "nested":
    # 40,000 levels of elements: deep enough to overflow the stack of a
    # recursive XML reader.
    depth = 40000
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<PARAMS>' + "<PARAM>" * depth
            + "</PARAM>" * depth + "</PARAMS>").encode()
    block = struct.pack("<II", int(sys.argv[2], 0), len(text)) + text + b"\0"
else:
    # 437 bytes whose stated length runs past the end, with a second, broken
    # <?xml declaration inside an element: it once sent the reader into an
    # endless loop.
    block = base64.b64decode(
        "VkMyIV8EAAA8P3htbCB2ZXJzaW9uPSIxLjAiIGVuY29kbCB2ZXJzaW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8UEFSQU1TPjxQ"
        "QVJBTSBpZD0iYmxvb20iIHZhbHVlPSIwLjYwMDAwMDAyMzg0MTg1NzkiLz48UEFSQU0gaWQ9ImVjaG9EaXYiIHZhbHVlPSIyLjAiLz48"
        "UEFSQU0gaWQ9ImVjaG9IZWFkcyIgdmFsdWU9IjQuMCIvPjxQQVJBTSBpZD0iZWNob01peCIgdmFsdWU9IjAuMzUwMDAwMDIzODQxODU3"
        "OSIvPjxQQVJBTSBpZD0iZWNob1N1c3RhaW4iaGltbWVyIiB2PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGwgdmVyc2lvbj0iMS4wIiBl"
        "bmNvZGluZz0iVVRGLTgiPz4gYWx1ZVJBTSBpZD0idHVyYnVsZW5jZSIgdmFsdWU9IjAuNDAwMDAwMDA1OTYwNDY0NSIvPjxQQVJBTSBp"
        "ZD0id2FybXRoIiB2YWx1ZT0iNDQ5OS4wImx1ZT0iMC4yNSIvPjwvUEFSQU1TPgA=")
    assert len(block) == 437

alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
chars = []
# Three bytes are exactly four characters.
for i in range(0, len(block), 3):
    v = int.from_bytes(block[i:i + 3], "little")
    chars += [alphabet[(v >> s) & 63] for s in (0, 6, 12, 18)]
print("%d.%s" % (len(block), "".join(chars[: (len(block) * 8 + 5) // 6])))
EOF
}

for hostile in nested broken-declaration; do
    state=$(hostile_state "$hostile") || fail "$hostile: could not write the state block"
    # No shouldMuteInput: the wrapper mutes the input and shows its notice
    # bar, the tallest window. No saved position: the window is centred.
    write_settings "  <VALUE name=\"filterState\" val=\"$state\"/>"
    launch_app "$hostile"
    find_window "$hostile"
    [ "$eh" -lt 810 ] || fail "$hostile: a ${fw}x${fh} window cannot fit a ${screen_w}x${screen_h} screen at full size"
    screenshot "$hostile"
    expect_colour "$hostile" 5 400 100D16 0 "$hostile: editor background"
    close_app
    check_saved_state "$hostile" 0 >/dev/null || exit 1
    say "$hostile: opened with the defaults and saved them"
done

say "PASS (outGain $raised dB restored; tempo, bindings and a menu-chosen preset kept; window on the ${screen_w}x${screen_h} screen at scale $es; hostile states ignored)"
