#!/usr/bin/env bash
# Takes the README's pictures of the app: its Audio/MIDI Settings dialog, as a
# new user first sees it (with the input still muted), and then the window
# playing live, with a factory preset chosen from the Options menu and a tempo
# in its title bar. On a private X server (Xvfb) and a private JACK server on
# its dummy driver.
#
#   tools/settings_screenshot.sh [APP] [OUT.png] [LIVE.png]
#       (defaults: the release build's standalone app, docs/settings-dialog.png,
#       docs/playing-live.png)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=${1:-$here/build/release/Orvanta_artefacts/RelWithDebInfo/Standalone/Orvanta}
out=${2:-$here/docs/settings-dialog.png}
live=${3:-$here/docs/playing-live.png}
[ -x "$app" ] || { echo "settings_screenshot: no app at $app" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= jack_pid= app_pid=
cleanup() {
    for pid in $app_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

export JACK_DEFAULT_SERVER="orvanta-shot-$$" JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
jack_pid=$!
timeout 20 jack_wait -w -t 15 >/dev/null

export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME/.config"
cat >"$HOME/.config/Orvanta.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="128"/>
  </VALUE>
  <VALUE name="liveTempo" val="96.0"/>
</PROPERTIES>
EOF

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Orvanta$' 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "settings_screenshot: the app's window did not appear" >&2; exit 1; }
sleep 2

# The muted-input bar's "Settings..." button opens the dialog: it sits at the
# right end of the bar just under the title bar.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $(( WIDTH - 50 )) 45 click 1
dialog=
for _ in $(seq 1 100); do
    dialog=$(xdotool search --onlyvisible --name '^Audio/MIDI Settings$' 2>/dev/null | head -n 1) && [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { import -window root "$work/failed.png"; cp "$work/failed.png" "${out%.png}-failed.png"; \
    echo "settings_screenshot: the dialog did not open (screen in ${out%.png}-failed.png)" >&2; exit 1; }
sleep 1
import -window "$dialog" "$out"
echo "settings_screenshot: $out"

# Close the dialog; Options (at the title bar's left) > Presets > the sixth
# factory preset, gallop-echo.
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 38 15 click 1
sleep 0.8
for key in Down Right Down Down Down Down Down Return; do
    xdotool key "$key"
    sleep 0.25
done
sleep 1
import -window "$wid" "$live"
echo "settings_screenshot: $live"
exit 0
