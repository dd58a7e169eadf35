# Shared by the window tests: their failure path (screenshots and logs kept)
# and a private X server. Sourced, not run; the sourcing script sets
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
