#!/usr/bin/env bash
# End-to-end check of the standalone app in a real X window.
#
# Starts a private X server (Xvfb) and a private JACK server on its dummy
# driver, runs the built app with a fresh HOME whose settings file selects
# JACK, and then:
#   1. checks the window (size, background, level-bar track, sky of the
#      landscape view) on a screenshot, and that the app's ports are on JACK;
#   2. drags the Output knob upwards with the mouse and closes the window with
#      Alt+F4 (the wrapper saves its state on a normal close);
#   3. decodes the state block from the settings file: Output must have risen,
#      every other parameter must still hold its default;
#   4. starts the app again and checks on a screenshot that the knob shows the
#      restored value, closes it and checks the value was kept.
# Any crash, hang, error exit or failed check fails the test; screenshots and
# logs of a failed run are kept under the artefact folder.
#
# Usage: standalone_window.sh <Orvanta standalone binary> <artefact folder>
set -uo pipefail

app=${1:-}
artefacts=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-e2e.XXXXXX")
xvfb_pid= jack_pid= app_pid=

say() { echo "e2e: $*"; }

keep_artefacts() {
    [ -n "$artefacts" ] || return 0
    local dest
    dest="$artefacts/standalone_window-$(date +%Y%m%d-%H%M%S)-$$"
    mkdir -p "$dest" && cp -r "$work"/. "$dest"/ 2>/dev/null
    echo "e2e: screenshots and logs kept in $dest" >&2
}

fail() {
    echo "e2e: FAIL: $*" >&2
    keep_artefacts
    exit 1
}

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
[ -n "$app" ] || fail "usage: $0 <Orvanta standalone binary> <artefact folder>"
[ -x "$app" ] || fail "the standalone app $app is not built (build the target Orvanta_Standalone)"

# ---------------------------------------------------------------------------
# X server, JACK server and a fresh home folder.
# ---------------------------------------------------------------------------
# -displayfd lets Xvfb pick a free display and report its number.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (see xvfb.log)"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report a display within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"

export JACK_DEFAULT_SERVER="orvanta-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -w -t 15 >/dev/null 2>&1 || fail "the JACK dummy server did not start (see jackd.log)"

export HOME="$work/home"
unset XDG_CONFIG_HOME
settings="$HOME/.config/Orvanta.settings"
mkdir -p "$HOME/.config"
# The wrapper reads its device setup from here. JACK with the dummy driver's
# two system ports; the input is not muted, so no notification bar shifts the
# editor inside the window.
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------
# Editor origin on the screen, set by find_window.
ex=0 ey=0

launch_app() {
    local name=$1
    "$app" >"$work/$name.log" 2>&1 &
    app_pid=$!
}

find_window() {
    local wid= info x y w h border title
    for _ in $(seq 1 300); do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; fail "the app exited (status $?) before its window appeared"; }
        wid=$(xdotool search --onlyvisible --name '^Orvanta$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window titled \"Orvanta\" appeared within 30 s"
    # Let the first frames of the landscape view and the level bar paint.
    sleep 2
    kill -0 "$app_pid" 2>/dev/null || fail "the app died after opening its window"

    info=$(xwininfo -id "$wid") || fail "xwininfo could not read the window"
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    w=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    h=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
    # JUCE's own frame: a thin border all round and a title bar on top of the
    # 940 x 810 editor.
    border=$(( (w - 940) / 2 ))
    title=$(( h - 810 - 2 * border ))
    if [ $(( w - 940 )) -lt 0 ] || [ $(( (w - 940) % 2 )) -ne 0 ] || [ "$border" -gt 8 ] \
        || [ "$title" -lt 10 ] || [ "$title" -gt 60 ]; then
        fail "window is ${w}x${h}; expected a 940x810 editor in a frame"
    fi
    ex=$(( x + border ))
    ey=$(( y + h - border - 810 ))
    say "window ${w}x${h} at $x,$y; editor at $ex,$ey"
}

screenshot() {
    import -window root "$work/$1.png" || fail "screenshot $1 failed"
    convert "$work/$1.png" -crop "940x810+$ex+$ey" +repage "$work/$1-editor.png" || fail "cropping $1 failed"
}

# Colour of one pixel of an editor crop as RRGGBB.
pixel() {
    convert "$work/$1-editor.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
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
knob_area="124x64+285+658" # the Output knob's slider
differing_pixels() {
    convert "$work/$1-editor.png" -crop "$knob_area" +repage "$work/$1-knob.png"
    convert "$work/$2-editor.png" -crop "$knob_area" +repage "$work/$2-knob.png"
    compare -metric AE "$work/$1-knob.png" "$work/$2-knob.png" null: 2>&1 | cut -d' ' -f1
}

close_app() {
    local status
    # Alt+F4 is the window's close shortcut: the wrapper saves its state and
    # quits, as after a click on the close button.
    xdotool mousemove $(( ex + 470 )) $(( ey + 770 ))
    sleep 0.2
    xdotool key alt+F4
    for _ in $(seq 1 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        screenshot hang
        fail "the app did not quit within 20 s of closing its window"
    fi
    wait "$app_pid"
    status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the app exited with status $status"
}

# Prints the saved parameters as "id value" lines and checks the state block.
saved_parameters() {
    python3 - "$settings" <<'EOF'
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
if magic != 0x21324356 or length != len(block) - 9 or block[-1] != 0:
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

# ---------------------------------------------------------------------------
# First run: look, drag, close.
# ---------------------------------------------------------------------------
say "first run on $DISPLAY, JACK server $JACK_DEFAULT_SERVER"
launch_app run1
find_window
screenshot before

jack_lsp >"$work/jack-ports.txt" 2>&1
grep -q '^Orvanta:out_1$' "$work/jack-ports.txt" || fail "the app has no output ports on JACK (see jack-ports.txt, run1.log)"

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
kx=$(( ex + 285 + 62 )) ky=$(( ey + 658 + 25 ))
xdotool mousemove "$kx" "$ky"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 12); do
    xdotool mousemove "$kx" $(( ky - 5 * i ))
    sleep 0.03
done
xdotool mouseup 1
xdotool mousemove $(( ex + 470 )) $(( ey + 770 ))
sleep 0.5
screenshot dragged
moved=$(differing_pixels before dragged)
[ "${moved:-0}" -gt 50 ] 2>/dev/null || fail "the Output knob did not change on screen after the drag ($moved pixels)"

close_app
raised=$(check_saved_state run1 raised) || exit 1
say "run 1 saved outGain $raised dB"

# ---------------------------------------------------------------------------
# Second run: the restored value is on screen and survives another close.
# ---------------------------------------------------------------------------
launch_app run2
find_window
screenshot restored
same=$(differing_pixels dragged restored)
apart=$(differing_pixels before restored)
[ "${same:-999}" -le 10 ] 2>/dev/null \
    || fail "the Output knob after a restart differs from how it was left ($same pixels)"
[ "${apart:-0}" -gt 50 ] 2>/dev/null || fail "the Output knob after a restart shows the default again"
close_app
check_saved_state run2 "$raised" >/dev/null || exit 1

say "PASS (outGain $raised dB restored)"
