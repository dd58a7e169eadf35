#!/usr/bin/env bash
# Checks the Debian package that `cmake --build BUILD_DIR --target package`
# made, without installing it:
#   - lintian finds no errors (the warnings accepted are listed below);
#   - the desktop entry and the AppStream data validate;
#   - the package holds every file it should, where it should, with the
#     factory presets also as LV2 and VST3 presets identical to the build's;
#   - extracted into a temporary folder, its orvanta-render renders a file
#     bit-identically to the build tree's, lv2info finds the LV2 plug-in and
#     its presets in its usr/lib/lv2, and JUCE's VST3 hosting loads its
#     Orvanta.vst3.
# A package for another architecture (the arm64 cross build) is checked the
# same way, its programs run under qemu-user; as the build machine's hosts
# cannot load its plug-ins, its VST3 is loaded by the build's own manifest
# helper, the program that wrote its moduleinfo.json, under qemu.
#
#   scripts/check-package.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)

die() { echo "check-package: $*" >&2; exit 1; }
say() { echo "check-package: $*"; }

debs=("$build"/orvanta_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "expected one orvanta_*.deb in $build, found: ${debs[*]}"
deb=${debs[0]}
say "checking $(basename "$deb")"

# The folder JUCE names a VST3 bundle's binary folder after, and how the
# package's programs are started on this machine.
arch=$(dpkg-deb -f "$deb" Architecture)
case $arch in
    amd64) vst3_arch=x86_64-linux ;;
    arm64) vst3_arch=aarch64-linux ;;
    *) die "no checks for packages of architecture $arch" ;;
esac
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    [ "$arch" = arm64 ] || die "cannot run $arch programs on this machine"
    qemu=$(command -v qemu-aarch64-static) || die "qemu-aarch64-static is missing: run scripts/setup.sh arm64"
    run=("$qemu")
fi

# Lintian must find neither errors nor warnings. It reports three kinds of
# information (-I), which are accepted:
#   hardening-no-bindnow, hardening-no-fortify-functions: the build uses the
#     project's own flags, not dpkg-buildflags; the programs handle no
#     untrusted input beyond WAV and state files, which are fuzzed.
#   spelling-error-in-binary ("mor", "nam"): fragments of strings inside
#     JUCE's and HarfBuzz's tables, not words we print.
lintian --fail-on error,warning "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

desktop-file-validate "$root"/usr/share/applications/audio.orvanta.Orvanta.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/audio.orvanta.Orvanta.metainfo.xml

expected=(
    usr/bin/orvanta usr/bin/orvanta-render usr/bin/orvanta-pluck
    usr/lib/lv2/Orvanta.lv2/manifest.ttl usr/lib/lv2/Orvanta.lv2/dsp.ttl usr/lib/lv2/Orvanta.lv2/Orvanta.so
    usr/lib/vst3/Orvanta.vst3/Contents/$vst3_arch/Orvanta.so
    usr/share/applications/audio.orvanta.Orvanta.desktop
    usr/share/metainfo/audio.orvanta.Orvanta.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/orvanta.svg
    usr/share/icons/hicolor/48x48/apps/orvanta.png usr/share/icons/hicolor/256x256/apps/orvanta.png
    usr/share/man/man1/orvanta.1.gz usr/share/man/man1/orvanta-render.1.gz usr/share/man/man1/orvanta-pluck.1.gz
    usr/share/doc/orvanta/copyright usr/share/doc/orvanta/changelog.gz
)
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || die "the package lacks /$file"
done
for preset in "$here"/presets/*.orvanta; do
    cmp -s "$preset" "$root/usr/share/orvanta/presets/$(basename "$preset")" \
        || die "the package's presets differ from presets/ ($(basename "$preset"))"
done
# The presets for hosts' menus: the same files as the build's, and nothing else.
diff -r "$build/lv2/Orvanta-presets.lv2" "$root/usr/lib/lv2/Orvanta-presets.lv2" >/dev/null \
    || die "the package's LV2 presets differ from the build's ($build/lv2/Orvanta-presets.lv2)"
diff -r "$build/vst3-presets" "$root/usr/share/vst3/presets/Orvanta/Orvanta" >/dev/null \
    || die "the package's VST3 presets differ from the build's ($build/vst3-presets)"
say "files in place"

# The extracted tool and the build tree's render the demo phrase through a
# preset to the same bytes.
work=$root/check
mkdir -p "$work"
"${run[@]}" "$build"/orvanta-pluck "$work/phrase.wav"
preset=$root/usr/share/orvanta/presets/frozen-shimmer-pad.orvanta
"${run[@]}" "$root"/usr/bin/orvanta-render "$work/phrase.wav" "$work/packaged.wav" --state "$preset" --tail 2
"${run[@]}" "$build"/orvanta-render "$work/phrase.wav" "$work/built.wav" --state "$preset" --tail 2
cmp "$work/packaged.wav" "$work/built.wav" || die "the packaged orvanta-render renders differently"
say "packaged orvanta-render renders bit-identically"

# lv2info, with the extracted lv2 folder as the only place to look.
info=$(LV2_PATH="$root/usr/lib/lv2" lv2info urn:orvanta:orvanta) || die "lv2info cannot find the packaged plug-in"
grep -q "Binary: *file://$root/usr/lib/lv2/Orvanta.lv2/Orvanta.so" <<<"$info" \
    || die "lv2info did not load the plug-in from the package: $info"
say "lv2info finds the packaged LV2"
# Every factory preset, by its name in the README's table, in lv2info's list.
for preset in "$here"/presets/*.orvanta; do
    name=$(sed -n "s/^| \([^|]*\) | \`$(basename "$preset")\` |.*/\1/p" "$here/README.md")
    [ -n "$name" ] && grep -q "^[[:space:]]*$name\$" <<<"$info" || die "lv2info lists no preset \"$name\" ($(basename "$preset")): $info"
done
say "lv2info lists the packaged LV2 presets"

if [ ${#run[@]} -gt 0 ]; then
    # The helper loads the bundle, reads its plug-in factory and describes
    # it: the description must be the one the package carries.
    bundle=$root/usr/lib/vst3/Orvanta.vst3
    "${run[@]}" "$build"/orvanta_vst3_helper -create -version "$(dpkg-deb -f "$deb" Version)" \
        -path "$bundle" -output "$work/moduleinfo.json" \
        || die "the packaged VST3 did not load under ${run[*]}"
    cmp "$work/moduleinfo.json" "$bundle/Contents/Resources/moduleinfo.json" \
        || die "the packaged VST3 describes itself otherwise than its moduleinfo.json"
    say "the packaged VST3 loads under emulation and matches its moduleinfo.json"
    exit 0
fi

# The test skips itself without ORVANTA_PACKAGE_ROOT; here it must run.
result=$(ORVANTA_PACKAGE_ROOT=$root "$build"/tests/hosting/orvanta_plugin_tests --gtest_filter='PackagedVst3.*' 2>&1) \
    || die "JUCE's VST3 hosting failed on the packaged plug-in: $result"
grep -q '^\[  PASSED  \] 1 test' <<<"$result" || die "the packaged VST3 test did not run: $result"
say "JUCE's VST3 hosting loads the packaged VST3"
