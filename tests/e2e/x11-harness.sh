# Shared by the window tests: their failure path (screenshots and logs kept),
# a private X server, and for the app a private JACK server and home folder. Sourced, not run; the sourcing script sets
#   e2e_name   the prefix of its messages (the artefact folder takes the
#              script's file name)
#   work       its scratch folder (everything in it is kept on failure)
#   artefacts  where a failed run's scratch folder is copied ("" keeps nothing)

keep_artefacts() {
    [ -n "$artefacts" ] || return 0
    local dest
    dest="$artefacts/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)-$$"
    mkdir -p "$dest" && cp -r "$work"/. "$dest"/ 2>/dev/null
    echo "$e2e_name: screenshots and logs kept in $dest" >&2
}

fail() {
    echo "$e2e_name: FAIL: $*" >&2
    keep_artefacts
    exit 1
}

# start_xvfb <width>x<height>x<depth>: a private X server on a free display
# (-displayfd lets Xvfb pick one and report its number); sets xvfb_pid and
# exports DISPLAY.
start_xvfb() {
    Xvfb -displayfd 9 -screen 0 "$1" -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 600); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (see xvfb.log)"
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not report a display within 60 s"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# end_started <pid>...: the exit trap's work: ends the given processes the
# script started and its X server, by their ids (nothing else of the
# machine's), and removes the scratch folder.
end_started() {
    local pid
    for pid in "$@" ${xvfb_pid:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}

# start_jack_dummy <server name>: a private JACK server on its dummy driver
# (48 kHz, 256 frames, two system ports each way); sets jack_pid.
start_jack_dummy() {
    export JACK_DEFAULT_SERVER="$1-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    timeout 70 jack_wait -w -t 60 >/dev/null 2>&1 || fail "the JACK dummy server did not start (see jackd.log)"
}

# fresh_home: an empty HOME in the scratch folder; sets settings to the app's
# settings file in it.
fresh_home() {
    export HOME="$work/home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    settings="$HOME/.config/Orvanta.settings"
    mkdir -p "$HOME/.config"
}

# write_settings <more VALUE lines>: the app's settings file, with the device
# setup the wrapper reads (JACK with the dummy driver's two system ports) and
# whatever else a run needs.
write_settings() {
    cat >"$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
$1
</PROPERTIES>
EOF
}
