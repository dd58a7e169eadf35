#!/usr/bin/env bash
# Prepares a Debian machine to build Orvanta: installs the build packages and,
# when no JUCE 8 is installed system-wide, makes a local JUCE 8 copy from
# Debian 13's module packages. Safe to run again: finished steps are skipped.
#
#   scripts/setup.sh           the native build
#   scripts/setup.sh arm64     also the arm64 cross build (cmake --preset arm64):
#                              Debian's cross compilers, the arm64 libraries
#                              through multiarch (qemu-user, in the native list,
#                              runs what it builds)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${ORVANTA_CACHE:-$here/.cache}
# The JUCE version is named once, in cmake/Juce.cmake; Debian 13 packages it
# in its revision ds-2.
juce_version=$(sed -n 's/^set(ORVANTA_JUCE_VERSION \([0-9.]*\))$/\1/p' "$here/cmake/Juce.cmake")
[ -n "$juce_version" ] || { echo "setup: no ORVANTA_JUCE_VERSION in cmake/Juce.cmake" >&2; exit 1; }
juce_deb_version=$juce_version+ds-2
juce_prefix=$cache/juce-$juce_version

die() { echo "setup: $*" >&2; exit 1; }
say() { echo "setup: $*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null; then sudo "$@"
    else die "root or sudo is needed to run: $*"
    fi
}

packages=(
    build-essential cmake pkg-config ccache ca-certificates
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libgl-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core gnuplot-nox
    lv2-dev sordi liblilv-dev libsndfile1-dev lilv-utils jalv jackd2 ardour
    xvfb xdotool x11-utils imagemagick python3
    clang libclang-rt-dev llvm
    dpkg-dev fakeroot lintian desktop-file-utils appstream librsvg2-bin
    qemu-user-static
    ${ORVANTA_EXTRA_PACKAGES:-}
)

# The arm64 cross build: the libraries the plug-in, the tools, the unit tests
# and the lilv host link against, in their arm64 builds.
arm64_packages=(
    crossbuild-essential-arm64
    libasound2-dev:arm64 libjack-jackd2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64
    libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64
    libgl-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libfftw3-dev:arm64
    libgtest-dev:arm64 libgmock-dev:arm64 liblilv-dev:arm64 libsndfile1-dev:arm64
)
for target in "$@"; do
    case $target in
        arm64) packages+=("${arm64_packages[@]}") ;;
        *) die "unknown target '$target' (known: arm64)" ;;
    esac
done

# Multiarch: apt offers arm64 packages once dpkg knows the architecture.
add_foreign_architectures() {
    local arch
    for arch in "$@"; do
        dpkg --print-foreign-architectures | grep -qx "$arch" && continue
        say "adding the $arch architecture to dpkg"
        as_root dpkg --add-architecture "$arch" || die "dpkg --add-architecture $arch failed"
    done
}

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        say "build packages already installed"
        return
    fi
    say "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
        || die "apt-get update failed"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || die "apt-get install failed for: ${missing[*]}"
}

# A JUCE 8 installed system-wide (Debian 13 and later) is used as it is.
system_juce() {
    ls /usr/lib/*/cmake/JUCE-8.*/JUCEConfig.cmake >/dev/null 2>&1
}

# Downloads Debian 13's JUCE module packages with a private apt configuration
# (own sources list, lists and cache), so the system's apt setup is untouched.
download_juce_debs() {
    local work=$1
    mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/etc/preferences.d" "$work/etc/apt.conf.d"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
        > "$work/etc/sources.list"
    : > "$work/status"
    local opts=(
        -o "Dir::Etc::SourceList=$work/etc/sources.list"
        -o "Dir::Etc::SourceParts=/nonexistent"
        -o "Dir::Etc::Preferences=/nonexistent"
        -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
        -o "Dir::State=$work"
        -o "Dir::State::Lists=$work/lists"
        -o "Dir::State::status=$work/status"
        -o "Dir::Cache=$work"
        -o "Dir::Cache::archives=$work/archives"
        -o "APT::Architecture=amd64"
        -o "Debug::NoLocking=1"
    )
    apt-get "${opts[@]}" update -qq || die "could not read Debian 13's package index from deb.debian.org"
    (cd "$work" && apt-get "${opts[@]}" download \
        "juce-modules-source=$juce_deb_version" "juce-modules-source-data=$juce_deb_version") \
        || die "could not download juce-modules-source $juce_deb_version from Debian 13"
}

make_local_juce() {
    if [ -f "$juce_prefix/.complete" ]; then
        say "local JUCE $juce_version already in $juce_prefix"
        return
    fi
    command -v dpkg-deb >/dev/null || die "dpkg-deb is missing (this script needs a Debian system)"
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    say "downloading JUCE $juce_deb_version from Debian 13"
    download_juce_debs "$work"
    rm -rf "$juce_prefix"
    mkdir -p "$juce_prefix"
    for deb in "$work"/*.deb; do
        dpkg -x "$deb" "$juce_prefix" || die "could not unpack $deb"
    done
    relocate_juce
    touch "$juce_prefix/.complete"
    say "local JUCE $juce_version ready in $juce_prefix"
}

# The packaged CMake files name absolute /usr paths; point them into the copy.
relocate_juce() {
    local cfgdir
    cfgdir=$(ls -d "$juce_prefix"/usr/lib/*/cmake/JUCE-* 2>/dev/null | head -n 1)
    [ -n "$cfgdir" ] || die "the JUCE package holds no CMake config folder"
    grep -rl '/usr/' "$cfgdir" | while read -r f; do
        sed -i -E "s#([\"' ;(])/usr/#\1$juce_prefix/usr/#g; s#^/usr/#$juce_prefix/usr/#" "$f"
    done
    [ -d "$juce_prefix/usr/share/juce/modules" ] || die "the JUCE package holds no modules folder"
}

[[ " $* " == *" arm64 "* ]] && add_foreign_architectures arm64
install_packages
if system_juce; then
    say "using the JUCE 8 installed on this system"
else
    make_local_juce
fi
