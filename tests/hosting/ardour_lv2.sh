#!/usr/bin/env bash
# Orvanta's LV2 plug-in in Ardour 7 (Debian's ardour package), headless: its
# Lua interpreter on the dummy back-end loads the build's bundle, checks that
# every control reads its default and that Ardour draws the switches and the
# division as switches and a choice (not as float sliders) offering every
# choice under its own label, sets a few
# controls, saves the session, reloads it and checks the values read back.
#
#   tests/hosting/ardour_lv2.sh BUILD_DIR [WORK_DIR]
#
# Ardour sees only the build's LV2 folder (LV2_PATH) and a scratch HOME, so an
# installed Orvanta or the user's settings play no part. Exits 0 when every
# check passed, 1 when one failed, 2 when Ardour or the build is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: ardour_lv2.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$build/ardour-lv2}
lua=$(command -v ardour7-lua || command -v ardour8-lua || true)
[ -n "$lua" ] || { echo "ardour_lv2: Ardour's Lua interpreter is missing (Debian: ardour)" >&2; exit 2; }
lister=$build/tests/hosting/orvanta_lv2_offline_host
bundle_dir=$build/lv2
[ -x "$lister" ] && [ -f "$bundle_dir/Orvanta.lv2/Orvanta.so" ] \
    || { echo "ardour_lv2: build orvanta_lv2_offline_host and Orvanta_LV2 in $build first" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/home"
export HOME=$work/home LV2_PATH=$bundle_dir

# The control inputs as the bundle describes them (lilv reads dsp.ttl).
LV2_PATH=$bundle_dir:$build/tests/hosting/lv2-specs "$lister" --list urn:orvanta:orvanta |
    sed -n 's/^port \([0-9]*\) \([A-Za-z0-9_]*\) control input name="\([^"]*\)" min=\(\S*\) max=\(\S*\) default=\(\S*\) .* props=\(\S*\) .*/\1 \2 \3 \6 \4 \5 \7/p' |
    grep -v ' enabled \| freewheel ' |
    awk '{ kind = "float"
           if ($7 ~ /toggled/) kind = "toggle"; else if ($7 ~ /enumeration/) kind = "choice"; else if ($7 ~ /integer/) kind = "integer"
           print $1, $2, $3, $4, $5, $6, kind }' > "$work/controls.txt"
[ -s "$work/controls.txt" ] || { echo "ardour_lv2: no control ports listed" >&2; exit 1; }
# The enumerations' scale points: index value:label;value:label...
LV2_PATH=$bundle_dir:$build/tests/hosting/lv2-specs "$lister" --list urn:orvanta:orvanta |
    sed -n 's/^port \([0-9]*\) [A-Za-z0-9_]* control input .* scale="\(.*\)"$/\1 \2/p' > "$work/scales.txt" || true
[ -s "$work/scales.txt" ] || { echo "ardour_lv2: no scale points listed" >&2; exit 1; }

status=0
for mode in create reload; do
    echo "ardour_lv2: $mode"
    timeout 300 "$lua" "$here/ardour/lv2_controls.lua" "$mode" "$work/session" "$work/controls.txt" "$work/scales.txt" \
        > "$work/$mode.log" 2>&1 || true
    grep -E '^(PLUGIN|CONTROL|CHOICES|FAIL|RESULT)' "$work/$mode.log" || true
    grep -q '^RESULT ok' "$work/$mode.log" || { echo "ardour_lv2: $mode failed (log: $work/$mode.log)" >&2; status=1; }
done
exit $status
